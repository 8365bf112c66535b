/*
 * Checks, over a table of cases, how a base directory is chosen from a variable's value and a home
 * directory, both passed as arguments, so that the test leaves the environment alone.
 */
#include "core/xdg_dirs.h"

#include <gtest/gtest.h>

namespace {

TEST(XdgBaseDir, AnAbsoluteVariableElseTheDefaultUnderAnAbsoluteHome) {
    // A null, empty or relative variable falls back to the default under home; if home is not
    // absolute either, the result is an empty string.
    const struct {
        XdgDir kind;
        const char* variable;
        const char* home;
        const char* dir;
    } cases[] = {
        {XdgDir::kConfig, "/x/config", "/home/u", "/x/config"},
        {XdgDir::kConfig, nullptr, "/home/u", "/home/u/.config"},
        {XdgDir::kData, "", "/home/u", "/home/u/.local/share"},
        {XdgDir::kData, "relative/data", "/home/u", "/home/u/.local/share"},
        {XdgDir::kState, "./state", "/home/u", "/home/u/.local/state"},
        {XdgDir::kState, "/s", nullptr, "/s"},
        {XdgDir::kState, nullptr, "home/u", ""},
        {XdgDir::kConfig, nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgBaseDir(c.kind, c.variable, c.home), c.dir)
            << (c.variable ? c.variable : "(null)") << " " << (c.home ? c.home : "(null)");
}

} // namespace
