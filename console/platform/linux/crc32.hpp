// CRC-32 with the reflected polynomial 0xEDB88320 (as zlib and gdb compute
// it): the check a .gnu_debuglink section keeps of its debug file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace console::platform {

inline constexpr std::array<std::uint32_t, 256> crc32_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[byte] = crc;
    }
    return table;
}();

// The CRC of the bytes following those whose CRC is crc (0 to begin with).
constexpr std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i) crc = crc32_table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace console::platform
