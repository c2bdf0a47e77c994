// What an ELF file in memory says of the file that holds its debug
// information apart from it: the GNU build-id note, which both files carry,
// and the .gnu_debuglink section, the debug file's name and CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console::platform {

// The longest id kept; a longer one counts as none.
inline constexpr std::size_t MAX_BUILD_ID = 64;
// The longest debug-file name kept, its NUL included.
inline constexpr std::size_t MAX_DEBUGLINK_NAME = 256;

struct BUILDID {
    std::uint8_t bytes[MAX_BUILD_ID];
    std::size_t size;
};

struct DEBUGLINK {
    char name[MAX_DEBUGLINK_NAME];
    std::uint32_t crc;
};

// The id of the file's NT_GNU_BUILD_ID note; false when it has none, or one
// that does not lie whole in its section or is empty or too long to keep.
bool elf_build_id(const std::uint8_t* file, std::size_t size, BUILDID& id);

// The name and CRC of the file's .gnu_debuglink section; false when it has
// none, or one whose name is not a plain file name (empty, ".", "..", or
// holding a '/'), is too long to keep, or has no NUL or no CRC behind it.
bool elf_debuglink(const std::uint8_t* file, std::size_t size, DEBUGLINK& link);

}  // namespace console::platform
