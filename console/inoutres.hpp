// The pending result code of the channel operations and the codes it takes.
#pragma once

#include <cstdint>

namespace console {

// 0 while no failure is pending; the first failure sticks until io_check.
extern std::uint16_t INOUTRES;
// OS error number of the last failed OS call of the channel layer.
extern std::int32_t ERRNO;

inline constexpr std::uint16_t CODE_WRITE_FAILED = 101;
inline constexpr std::uint16_t CODE_NOT_OPEN = 103;
inline constexpr std::uint16_t CODE_NOT_OPEN_FOR_INPUT = 104;
inline constexpr std::uint16_t CODE_NOT_OPEN_FOR_OUTPUT = 105;
inline constexpr std::uint16_t CODE_INVALID_NUMBER = 106;

// Turns the OS error number in ERRNO into a code in INOUTRES; ERRNO becomes 0.
void ERRNO2INOUTRES();

// The code an OS error number stands for, by the OS's own table; the low 16
// bits of the number itself when the table names it not.
std::uint16_t code_of_os_error(std::int32_t os_error);

}  // namespace console
