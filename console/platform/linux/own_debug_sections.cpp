// The program's debug information: in its own ELF file, or, when a
// distribution stripped it from there, in the file kept apart for it. Mapped
// at the first line lookup and kept to the exit: the lookup reads the
// sections in place.
#include <unistd.h>

#include "console/platform/internal.hpp"
#include "console/platform/linux/debug_links.hpp"
#include "console/platform/linux/elf_sections.hpp"
#include "console/platform/linux/mapped_file.hpp"
#include "console/platform/linux/separate_debug_file.hpp"

namespace console::platform {

namespace {

// Never a path built from the command line.
constexpr const char* own_path = "/proc/self/exe";

// Where gdb and binutils look for debug files, as distributions install them.
constexpr const char* debug_file_directory = "/usr/lib/debug";

// The folder of the program's real path.
char own_directory[4096];

// Null when the link cannot be read or does not fit.
const char* own_folder() {
    const ssize_t length = readlink(own_path, own_directory, sizeof own_directory);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof own_directory) return nullptr;
    ssize_t slash = length - 1;
    while (slash >= 0 && own_directory[slash] != '/') --slash;
    if (slash < 0) return nullptr;
    own_directory[slash] = '\0';
    return own_directory;
}

}  // namespace

bool own_debug_sections(dwarf::DEBUGSECTIONS& sections) {
    MAPPEDFILE own;
    if (!map_file(own_path, own)) return false;
    if (elf_debug_sections(own.bytes, own.size, sections)) return true;
    // What names the debug file is copied out before the program's file goes:
    // one file mapped at a time.
    BUILDID id;
    DEBUGLINK link;
    const bool has_id = elf_build_id(own.bytes, own.size, id);
    const bool has_link = elf_debuglink(own.bytes, own.size, link);
    unmap_file(own);
    if (!has_id && !has_link) return false;
    const DEBUGFILEHINTS hints{debug_file_directory, own_folder(), has_id ? &id : nullptr,
                               has_link ? &link : nullptr};
    MAPPEDFILE debug_file;
    return separate_debug_sections(hints, debug_file, sections);
}

}  // namespace console::platform
