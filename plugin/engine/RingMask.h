#pragma once

#include <cstdint>

// The mask of the smallest power-of-two ring that holds more than n samples:
// n with every bit below its highest set bit also set (n >= 1). The shifts are
// applied one after another so that every lower bit is reached.
constexpr int ringMaskAbove (int n) noexcept
{
    auto m = static_cast<std::uint32_t> (n);
    m |= m >> 1;
    m |= m >> 2;
    m |= m >> 4;
    m |= m >> 8;
    m |= m >> 16;
    return static_cast<int> (m);
}
