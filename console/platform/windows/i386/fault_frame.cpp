// The faulting routine's frame record, from the fault's own register record.
// At the faulting instruction the routine may have no record of its own (a
// leaf the compiler gave none, an epilogue already run), and ebp is then
// still its caller's: the call frame information the program carries
// (.eh_frame) tells where the return address and the caller's ebp are. Where
// it covers no such instruction, the record ebp points at is taken; every
// routine of the program keeps its frame pointer, and its callers follow
// the chain (frames.cpp).
#include "console/platform/windows/windows_api.hpp"

#include <cstdint>
#include <iterator>

#include "console/platform.hpp"
#include "console/platform/dwarf/call_frames.hpp"
#include "console/platform/internal.hpp"
#include "console/platform/windows/i386/own_call_frames.hpp"

namespace console::platform {

namespace {

constexpr std::uint64_t EBP_NUMBER = 5;

// The registers by their DWARF numbers.
constexpr DWORD CONTEXT::*REGISTERS[] = {&CONTEXT::Eax, &CONTEXT::Ecx, &CONTEXT::Edx, &CONTEXT::Ebx,
                                         &CONTEXT::Esp, &CONTEXT::Ebp, &CONTEXT::Esi, &CONTEXT::Edi};

bool from_call_frames(const CONTEXT& context, std::uintptr_t pc, FRAME& frame) {
    dwarf::CALLFRAMES frames;
    dwarf::FRAMERULES rules;
    if (!own_call_frames(frames) || !dwarf::frame_rules(frames, pc, EBP_NUMBER, rules) ||
        rules.cfa_register >= std::size(REGISTERS))
        return false;
    const std::uintptr_t cfa = context.*REGISTERS[rules.cfa_register] + static_cast<std::uintptr_t>(rules.cfa_offset);
    void* return_address = nullptr;
    if (!read_memory(cfa + static_cast<std::uintptr_t>(rules.return_address.offset), &return_address,
                     sizeof return_address))
        return false;
    std::uintptr_t caller = context.Ebp;  // as the caller left it, unless the routine has saved it
    if (rules.frame_pointer.saved &&
        !read_memory(cfa + static_cast<std::uintptr_t>(rules.frame_pointer.offset), &caller, sizeof caller))
        return false;
    frame.caller = reinterpret_cast<FRAME*>(caller);
    frame.return_address = return_address;
    return true;
}

}  // namespace

bool fault_frame(const FAULT& fault, FRAME& frame) {
    const CONTEXT& context = *static_cast<const CONTEXT*>(fault.context);
    // The instruction itself could not be fetched: a call through a broken
    // pointer. The "routine" there has run nothing: its caller's frame is
    // still in ebp, and the call left the return address on top of the stack.
    if (fault.in_fetch) {
        void* return_address = nullptr;
        if (!read_memory(context.Esp, &return_address, sizeof return_address)) return false;
        frame.caller = reinterpret_cast<FRAME*>(context.Ebp);
        frame.return_address = return_address;
        return true;
    }
    if (from_call_frames(context, fault.ip, frame)) return true;
    return read_memory(context.Ebp, &frame, sizeof frame);
}

}  // namespace console::platform
