#pragma once

#include <string>
#include <string_view>

// Replaces the file at path with content so that, at any moment and whatever fails, the
// file holds either its old content or the whole new one: the content goes to a new file in
// the same directory, is flushed to disk and renamed over the old file. A symbolic link is
// followed and the file it names is replaced. The file keeps its permission bits (a new one
// gets those of the umask). On failure the new file is removed and false returned.
bool ReplaceFileAtomically(const std::string& path, std::string_view content);
