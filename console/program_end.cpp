#include "console/program_end.hpp"

#include "console/components.hpp"
#include "console/inoutres.hpp"
#include "console/platform.hpp"
#include "console/report/fault_filter.hpp"
#include "console/report/frames.hpp"
#include "console/report/report.hpp"
#include "console/std_channels.hpp"
#include "console/write.hpp"

namespace console {

std::uint16_t ERRORCODE = 0;
void* ERRORADDR = nullptr;
ADDRESSKIND ERRORADDRKIND = ADDRESSKIND::RETURN_ADDRESS;
void* ERRORBASE = nullptr;
std::int32_t EXITCODE = 0;

namespace {

[[noreturn, gnu::noinline]] void stop_with_pending_code(void* frame) {
    const std::uint16_t code = INOUTRES;
    INOUTRES = 0;  // so that the report's own writes run
    HANDLEERRORFRAME(code, frame);
}

}  // namespace

void io_check() {
    // Nothing is kept across a call: the check that passes needs no frame.
    if (INOUTRES != 0) stop_with_pending_code(platform::frame_of_caller());
}

void HANDLEERRORFRAME(std::int32_t code, void* frame) {
    HANDLEERRORADDRFRAME(code, GET_CALLER_ADDR(frame), GET_CALLER_FRAME(frame));
}

void HANDLEERRORADDRFRAME(std::int32_t code, void* address, void* frame, ADDRESSKIND kind) {
    // A stop inside the report's frame walk only ends the walk: the first
    // stop's code and address stand.
    leave_guarded_frame_walk();  // returns only when no frame walk is in progress
    ERRORCODE = static_cast<std::uint16_t>(code);
    ERRORADDR = address;
    ERRORADDRKIND = kind;
    ERRORBASE = frame;
    HALT(static_cast<std::uint8_t>(ERRORCODE));
}

void HALT(std::uint8_t status) {
    EXITCODE = status;
    DO_EXIT();
}

void INTERNALEXIT() {
    FINALIZEUNITS();
    const bool pending_before_flush = INOUTRES != 0;
    if (ERRORADDR != nullptr) {
        // The report goes to STDOUT, on OUTPUT's handle: what the program
        // left waiting leaves first, or a report longer than STDOUT's buffer
        // would be cut by it where its first block leaves.
        FLUSH(OUTPUT);
        write_error_report();
    }
    FLUSH(OUTPUT);
    FLUSH(ERROUTPUT);
    FLUSH(STDOUT);
    FLUSH(STDERR);
    // The rest of a line that stopped the program is no command for the shell.
    if (ERRORADDR != nullptr) platform::discard_typed_input(STDINPUTHANDLE);
    // A normal end whose last output could not be written has lost text:
    // that is no success.
    if (ERRORADDR == nullptr && !pending_before_flush && INOUTRES != 0)
        EXITCODE = INOUTRES & 0xFF;
    REMOVE_EXCEPTION_HANDLERS();
}

void DO_EXIT() {
    INTERNALEXIT();
    platform::exit_process(EXITCODE);
}

}  // namespace console
