/*
 * Looks for a file in two places derived from the running executable's own location and returns
 * the first that fits.
 */
#include "core/program_files.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

std::string FindProgramFile(const char* name, const char* lib_from_bin, bool executable) {
    std::error_code error;
    // Following this link makes the search independent of the current directory and of argv[0].
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::filesystem::path here = self.parent_path();
    for (const std::filesystem::path& path : {here / name, here / lib_from_bin / name})
        if (std::filesystem::is_regular_file(path, error) &&
            (!executable || ::access(path.c_str(), X_OK) == 0))
            return path.string();
    return {};
}
