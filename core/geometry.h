#pragma once

#include <cstdint>

// Where a window of size inner goes to be centred in the span [outer_edge, outer_edge +
// outer_size): the half of the difference is taken on 16-bit integers, truncated toward zero,
// and nothing clamps it (a window larger than the screen gets a negative edge).
inline int CentredEdge(int outer_edge, int outer_size, int inner_size) {
    const auto difference = static_cast<std::int16_t>(outer_size - inner_size);
    return outer_edge + static_cast<std::int16_t>(difference / 2);
}
