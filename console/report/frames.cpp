/*
 * Follows the chain of frame records and writes a backtrace line for each return address it
 * reaches. DUMP_STACK arms a jump buffer before the walk; an error stop raised meanwhile jumps
 * back there, so the walk is abandoned and the report goes on.
 */
#include "console/report/frames.hpp"

#include "console/os_calls.hpp"
#include "console/program_end.hpp"
#include "console/report/backtrace_lines.hpp"
#include "console/write.hpp"

namespace console {

namespace {

// What the compiler's own setjmp keeps: the frame, the resume address and the
// stack pointer, with room to spare.
constexpr int GUARD_WORDS = 5;
void* walk_guard[GUARD_WORDS];
// True only while DUMP_STACK is active, since the buffer's frame must still exist when the jump is
// taken.
bool walk_guarded = false;

[[gnu::noinline]] void walk(TEXTREC& t, void* frame, bool stand_in) {
    const bool device = DO_ISDEVICE(t.HANDLE);
    std::int32_t count = 0;
    // One below the frame, so that the first record passes the test; for null this wraps to the
    // highest address and the loop never runs.
    auto previous = reinterpret_cast<std::uintptr_t>(frame) - 1;
    // A caller's record lies higher on the stack, so a chain that loops or turns back ends here.
    while (reinterpret_cast<std::uintptr_t>(frame) > previous) {
        void* const return_address = GET_CALLER_ADDR(frame);
        void* const caller = GET_CALLER_FRAME(frame);
        if (return_address == nullptr) return;
        write_string(0, t, BACKTRACESTRFUNC(return_address, ADDRESSKIND::RETURN_ADDRESS));
        writeln_end(t);
        if (caller == nullptr) return;
        ++count;
        // Tested after the line is written: on a device the ninth line goes out, then 9 > 8 ends
        // the walk.
        if ((count > MAX_FRAME_DUMP && device) || count > HARD_FRAME_LIMIT) return;
        // The stand-in may lie anywhere, above its callers too.
        previous = count == 1 && stand_in ? reinterpret_cast<std::uintptr_t>(caller) - 1
                                          : reinterpret_cast<std::uintptr_t>(frame);
        frame = caller;
    }
}

}  // namespace

void* GET_CALLER_ADDR(void* frame) {
    if (frame == nullptr) return nullptr;
    return static_cast<volatile FRAME*>(frame)->return_address;
}

void* GET_CALLER_FRAME(void* frame) {
    if (frame == nullptr) return nullptr;
    FRAME* const caller = static_cast<volatile FRAME*>(frame)->caller;
    return platform::is_startup_frame(caller) ? nullptr : caller;
}

void DUMP_STACK(TEXTREC& t, void* frame, bool stand_in) {
    if (__builtin_setjmp(walk_guard) == 0) {
        walk_guarded = true;
        walk(t, frame, stand_in);
    }
    walk_guarded = false;
}

void leave_guarded_frame_walk() {
    if (!walk_guarded) return;
    walk_guarded = false;
    __builtin_longjmp(walk_guard, 1);
}

}  // namespace console
