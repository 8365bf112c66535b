#pragma once

// The program's pictures (button faces, icon), recorded from resources/images/*.svg during
// the build by tools/make_pictures; each is a stream that VectorPicture reads.

#include <cstddef>

struct EmbeddedPicture {
    const char* name; // the SVG file's name without ".svg"
    const unsigned char* data;
    std::size_t size;
};

extern const EmbeddedPicture kEmbeddedPictures[]; // sorted by name
extern const std::size_t kEmbeddedPictureCount;
