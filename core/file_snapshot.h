#pragma once

// What a save path remembers of a data file as it last read or wrote it, so that it can tell
// whether another program (a sync program, another computer's copy) has replaced or
// rewritten the file since.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

struct FileIdentity {
    bool present = false; // a regular file was there
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at path (a link followed); not present for anything else.
FileIdentity IdentifyFile(const char* path);
// The same of an open descriptor.
FileIdentity IdentifyOpenFile(int fd);

struct FileSnapshot {
    bool taken = false; // the file was read or written (or found missing) at all
    FileIdentity identity;
    std::string bytes; // the content as read or written

    FileSnapshot() = default;
    FileSnapshot(const FileIdentity& id, std::string content)
        : taken(true), identity(id), bytes(std::move(content)) {}
    // Found missing.
    static FileSnapshot Missing() {
        FileSnapshot none;
        none.taken = true;
        return none;
    }

    // Whether the file now (identity, content) is another than the one taken. The content
    // decides: a file's mtime is coarse, so a rewrite in place of the same size may keep its
    // identity, and a file replaced by an equal copy holds no change to merge. Nothing taken
    // knows of no change: a writer that never read the file writes it as it would have.
    bool ContentDiffers(const FileIdentity& now, std::string_view now_bytes) const {
        return taken && (now.present != identity.present || now_bytes != bytes);
    }
};
