// The powers of ten that a 32-bit magnitude reaches: the writer counts a
// number's digits by them, the reader gives a block of digits its place.
#pragma once

#include <cstdint>

namespace console {

inline constexpr std::uint32_t POWERS_OF_TEN[10] = {1,      10,      100,      1000,      10000,
                                                    100000, 1000000, 10000000, 100000000, 1000000000};

}  // namespace console
