/*
 * Reduces a stat result, taken by path or by descriptor, to a FileIdentity; a failed call gives
 * the same default, not-present value as a non-regular file.
 */
#include "core/file_snapshot.h"

#include <sys/stat.h>

namespace {

FileIdentity FromStat(const struct stat& st) {
    FileIdentity id;
    if (!S_ISREG(st.st_mode))
        return id;
    id.present = true;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Seconds are widened to 64 bits before scaling, so the product is not computed in a narrower
    // type.
    id.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return id;
}

} // namespace

FileIdentity IdentifyFile(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0)
        return {};
    return FromStat(st);
}

FileIdentity IdentifyOpenFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    return FromStat(st);
}
