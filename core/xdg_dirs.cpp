/*
 * Picks the base directory for config, data or state from two environment variables, the specific
 * one first and HOME second.
 */
#include "core/xdg_dirs.h"

#include <cstdlib>

namespace {

const char* VariableOf(XdgDir kind) {
    switch (kind) {
    case XdgDir::kConfig:
        return "XDG_CONFIG_HOME";
    case XdgDir::kData:
        return "XDG_DATA_HOME";
    case XdgDir::kState:
        return "XDG_STATE_HOME";
    }
    return "";
}

const char* DefaultUnderHome(XdgDir kind) {
    switch (kind) {
    case XdgDir::kConfig:
        return "/.config";
    case XdgDir::kData:
        return "/.local/share";
    case XdgDir::kState:
        return "/.local/state";
    }
    return "";
}

} // namespace

std::string XdgBaseDir(XdgDir kind, const char* variable, const char* home) {
    // Null, empty and relative values all fail this test. With no variable and home "/home/u",
    // kConfig gives "/home/u/.config".
    if (variable && variable[0] == '/')
        return variable;
    if (home && home[0] == '/')
        return std::string(home) + DefaultUnderHome(kind);
    return {};
}

std::string XdgBaseDir(XdgDir kind) {
    return XdgBaseDir(kind, std::getenv(VariableOf(kind)), std::getenv("HOME"));
}
