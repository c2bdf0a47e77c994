// The debug-information reader asks the loader for every object in the
// process and reads the debug information of each. Only the program's own is
// wanted: while a lookup runs, it is shown the program alone. Linked with
// --wrap=dl_iterate_phdr into the programs that write error reports.
#include <cstddef>
#include <link.h>

#include "console/platform/libbacktrace/lookup_state.hpp"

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
    if (!console::platform::lookup_running()) return __real_dl_iterate_phdr(callback, data);
    FILTER filter{callback, data};
    return __real_dl_iterate_phdr(own_image_only, &filter);
}
