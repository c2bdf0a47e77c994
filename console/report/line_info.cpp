#include "console/report/line_info.hpp"

#include <link.h>

#include BACKTRACE_HEADER

#include "console/report/backtrace_lines.hpp"
#include "console/report/routine_name.hpp"

namespace console {

namespace {

// The program's own file; never a path built from the command line.
constexpr char OWN_FILE[] = "/proc/self/exe";

backtrace_state* state = nullptr;
bool lookup_running = false;
bool failed = false;

void* instruction_address = nullptr;

struct FOUND {
    const char* function = nullptr;  // the innermost routine, inlined or not
    const char* file = nullptr;
    int line = 0;
};

void on_error(void*, const char*, int) { failed = true; }

int on_location(void* data, std::uintptr_t, const char* file, int line, const char* function) {
    auto* found = static_cast<FOUND*>(data);
    found->function = function;
    found->file = file;
    found->line = line;
    return 1;  // innermost first: the routine the line belongs to
}

void on_symbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
    auto* found = static_cast<FOUND*>(data);
    if (symbol != nullptr) found->function = symbol;
}

FOUND lookup(std::uintptr_t pc) {
    FOUND found;
    backtrace_pcinfo(state, pc, on_location, on_error, &found);
    if (found.function == nullptr && !failed)
        backtrace_syminfo(state, pc, on_symbol, on_error, &found);
    return found;
}

}  // namespace

void LINEINFO_INIT() { BACKTRACESTRFUNC = STABBACKTRACESTR; }

void LINEINFO_INSTRUCTION(void* address) { instruction_address = address; }

bool GETLINEINFO(void* address, LINEINFO& info) {
    info = LINEINFO{};
    if (failed) return false;
    lookup_running = true;
    if (state == nullptr) state = backtrace_create_state(OWN_FILE, 0, on_error, nullptr);
    if (state == nullptr) failed = true;
    FOUND found;
    if (!failed) {
        auto pc = reinterpret_cast<std::uintptr_t>(address);
        // A return address names the line of its call: the byte before it.
        if (address != instruction_address && pc != 0) --pc;
        found = lookup(pc);
    }
    lookup_running = false;
    if (failed) return false;
    if (found.function != nullptr) routine_name(found.function, info.routine);
    if (found.file != nullptr) info.source.append(found.file);
    info.line = found.line;
    return true;
}

}  // namespace console

// The reader asks the loader for every object in the process and reads the
// debug information of each. Only the program's own is wanted: while a lookup
// runs, it is shown the program alone.
extern "C" int __real_dl_iterate_phdr(int (*)(dl_phdr_info*, std::size_t, void*), void*);

namespace {

struct FILTER {
    int (*callback)(dl_phdr_info*, std::size_t, void*);
    void* data;
};

int own_image_only(dl_phdr_info* info, std::size_t size, void* data) {
    auto* filter = static_cast<FILTER*>(data);
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') return 0;
    return filter->callback(info, size, filter->data);
}

}  // namespace

extern "C" int __wrap_dl_iterate_phdr(int (*callback)(dl_phdr_info*, std::size_t, void*),
                                      void* data) {
    if (!console::lookup_running) return __real_dl_iterate_phdr(callback, data);
    FILTER filter{callback, data};
    return __real_dl_iterate_phdr(own_image_only, &filter);
}
