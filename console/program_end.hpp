// The error state, the I/O check, the error stop and the end of the program.
#pragma once

#include <cstdint>

#include "console/own_frame.hpp"

namespace console {

// What the error address is: a return address names the instruction after a
// call, a fault's address the faulting instruction itself.
enum class ADDRESSKIND : std::uint8_t { RETURN_ADDRESS, INSTRUCTION };

extern std::uint16_t ERRORCODE;
extern void* ERRORADDR;  // null while there is no error; the report needs it set
extern ADDRESSKIND ERRORADDRKIND;
extern void* ERRORBASE;  // the frame the report's frame walk starts from
extern std::int32_t EXITCODE;

// Returns when INOUTRES is 0; otherwise stops the program with that code.
// The error address is this call's return address, in the caller: a call it
// stays, in whatever unit its caller is.
[[OWN_FRAME]] void io_check();

[[noreturn]] void HANDLEERRORADDRFRAME(std::int32_t code, void* address, void* frame,
                                       ADDRESSKIND kind = ADDRESSKIND::RETURN_ADDRESS);
// An error stop whose address and frame are those of the given frame's caller.
[[noreturn]] void HANDLEERRORFRAME(std::int32_t code, void* frame);
[[noreturn]] void HALT(std::uint8_t status);
// The normal end: the end sequence, then the process exit.
[[noreturn]] void DO_EXIT();
// The end sequence up to the process exit.
void INTERNALEXIT();

}  // namespace console
