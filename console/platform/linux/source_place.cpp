// The line lookup over the program's own file, mapped at the first lookup
// and kept to the exit. It reads the unit that holds the address and nothing
// else: an error report costs little more than a normal run.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/platform.hpp"
#include "console/platform/dwarf/source_place.hpp"
#include "console/platform/dwarf/units.hpp"
#include "console/platform/internal.hpp"
#include "console/platform/linux/elf_sections.hpp"

namespace console::platform {

namespace {

dwarf::DEBUGSECTIONS debug_sections;
bool mapped = false;
bool unreadable = false;
// A file's name behind its directory's; longer ones are cut, as the report's
// lines are.
char source_path[512];

bool map_own_file() {
    const int descriptor = open(own_path(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status;
    void* file = MAP_FAILED;
    if (fstat(descriptor, &status) == 0 && status.st_size > 0)
        file = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    close(descriptor);
    if (file == MAP_FAILED) return false;
    if (elf_debug_sections(static_cast<const std::uint8_t*>(file), static_cast<std::size_t>(status.st_size),
                           debug_sections))
        return true;
    munmap(file, static_cast<std::size_t>(status.st_size));
    return false;
}

const char* joined(const char* directory, const char* file) {
    if (directory == nullptr) return file;
    const char* const parts[] = {directory, "/", file};
    std::size_t length = 0;
    for (const char* part : parts) {
        for (; *part != '\0' && length + 1 < sizeof source_path; ++part) source_path[length++] = *part;
    }
    source_path[length] = '\0';
    return source_path;
}

}  // namespace

bool lookup_source_place(std::uintptr_t pc, SOURCEPLACE& place) {
    place = SOURCEPLACE{nullptr, nullptr, 0};
    if (unreadable) return false;
    if (!mapped) {
        dwarf::forget_abbreviations();
        mapped = map_own_file();
        unreadable = !mapped;
        if (unreadable) return false;
    }
    const dwarf::PLACE found = dwarf::place_at(debug_sections, pc - own_image().displacement);
    place.routine = found.routine;
    place.file = found.file == nullptr ? nullptr : joined(found.directory, found.file);
    place.line = found.line;
    return true;
}

}  // namespace console::platform
