#include "core/geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(CentredEdge, HalvesTheDifferenceTruncatingTowardZero) {
    const struct {
        int edge, outer, inner, expected;
    } cases[] = {
        {0, 640, 470, 85}, // a 470 x 300 frame on a 640 x 480 screen
        {0, 480, 300, 90},
        {0, 640, 645, -2},    // larger than the screen: -5 / 2, nothing clamps it
        {0, 480, 481, 0},     // -1 / 2
        {100, 400, 201, 199}, // over a parent at 100: 100 + 199 / 2
    };
    for (const auto& c : cases)
        EXPECT_EQ(CentredEdge(c.edge, c.outer, c.inner), c.expected)
            << c.edge << " " << c.outer << " " << c.inner;
}

} // namespace
