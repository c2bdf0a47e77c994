// The line lookup over the program's own debug information, on every system:
// the system's side finds and maps the sections once, at the first lookup;
// each lookup then reads the unit that holds the address and nothing else,
// so that an error report costs little more than a normal run.
#include "console/platform.hpp"
#include "console/platform/dwarf/lookup.hpp"
#include "console/platform/dwarf/source_place.hpp"
#include "console/platform/internal.hpp"

namespace console::platform {

namespace {

dwarf::LOOKUP lookup;
bool found = false;
bool unreadable = false;
// A file's name behind its directory's; longer ones are cut, as the report's
// lines are.
char source_path[512];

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
    if (!found) {
        dwarf::DEBUGSECTIONS sections;
        found = own_debug_sections(sections);
        unreadable = !found;
        if (unreadable) return false;
        lookup.use(sections);
    }
    // Code outside the program's image is no code its debug information knows.
    const IMAGE image = own_image();
    if (pc < image.start || pc >= image.end) return true;
    const dwarf::PLACE at = dwarf::place_at(lookup, pc - image.displacement);
    place.routine = at.routine;
    place.file = at.file == nullptr ? nullptr : joined(at.directory, at.file);
    place.line = at.line;
    return true;
}

}  // namespace console::platform
