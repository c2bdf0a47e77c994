/*
 * Searches for a program's separate debug file by building one candidate path after another and
 * testing what lies there. separate_debug_sections tries the build id's path first, then up to
 * three debuglink paths, and stops at the first that try_candidate accepts. The paths share one
 * static buffer, so each must be tried before the next CANDIDATEPATH is made, and two searches
 * must not run at once.
 */
#include "console/platform/linux/separate_debug_file.hpp"

#include <cstring>

#include "console/platform/linux/crc32.hpp"
#include "console/platform/linux/elf_sections.hpp"

namespace console::platform {

namespace {

// One candidate's path at a time, as long as the system takes.
char candidate_path[4096];

// Builds candidate_path piece by piece; overflowing marks it unusable.
class CANDIDATEPATH {
public:
    CANDIDATEPATH() { candidate_path[0] = '\0'; }
    CANDIDATEPATH& operator<<(const char* text) {
        for (; *text != '\0'; ++text) put(*text);
        return *this;
    }
    void hex(const std::uint8_t* bytes, std::size_t count) {
        static constexpr char digits[] = "0123456789abcdef";
        for (std::size_t i = 0; i < count; ++i) {
            put(digits[bytes[i] >> 4]);
            put(digits[bytes[i] & 0xF]);
        }
    }
    // Null when the path did not fit.
    const char* path() const { return full_ ? nullptr : candidate_path; }

private:
    void put(char c) {
        // One byte stays free for the terminator: 4095 characters fit, and the next sets full_.
        if (length_ + 1 >= sizeof candidate_path) {
            full_ = true;
            return;
        }
        candidate_path[length_++] = c;
        candidate_path[length_] = '\0';
    }
    std::size_t length_ = 0;
    bool full_ = false;
};

enum class MATCHBY { BUILD_ID, CRC };

// The candidate mapped and kept when it is the program's debug file.
bool try_candidate(const char* path, MATCHBY check, const DEBUGFILEHINTS& hints, MAPPEDFILE& file,
                   dwarf::DEBUGSECTIONS& sections) {
    if (path == nullptr || !map_file(path, file)) return false;
    bool matches = false;
    if (check == MATCHBY::BUILD_ID) {
        BUILDID id;
        // Sizes are compared first, so memcmp stays within the bytes both ids have.
        matches = elf_build_id(file.bytes, file.size, id) && id.size == hints.id->size &&
                  std::memcmp(id.bytes, hints.id->bytes, id.size) == 0;
    } else {
        matches = crc32(file.bytes, file.size) == hints.link->crc;
    }
    if (matches && elf_debug_sections(file.bytes, file.size, sections)) return true;
    // The next candidate reuses file, and map_file overwrites it without unmapping, so a rejected
    // mapping must go here.
    unmap_file(file);
    sections = dwarf::DEBUGSECTIONS{};
    return false;
}

}  // namespace

bool separate_debug_sections(const DEBUGFILEHINTS& hints, MAPPEDFILE& file, dwarf::DEBUGSECTIONS& sections) {
    file = MAPPEDFILE{};
    sections = dwarf::DEBUGSECTIONS{};
    // The first byte names the folder and the rest the file, so one byte is too few: ab cd ef
    // gives .build-id/ab/cdef.debug.
    if (hints.id != nullptr && hints.id->size >= 2) {
        CANDIDATEPATH by_id;
        by_id << hints.debug_directory << "/.build-id/";
        by_id.hex(hints.id->bytes, 1);
        by_id << "/";
        by_id.hex(hints.id->bytes + 1, hints.id->size - 1);
        by_id << ".debug";
        if (try_candidate(by_id.path(), MATCHBY::BUILD_ID, hints, file, sections)) return true;
    }
    if (hints.link == nullptr || hints.program_directory == nullptr) return false;
    const char* const name = hints.link->name;
    const char* const folder = hints.program_directory;
    CANDIDATEPATH beside;
    beside << folder << "/" << name;
    if (try_candidate(beside.path(), MATCHBY::CRC, hints, file, sections)) return true;
    CANDIDATEPATH in_debug;
    in_debug << folder << "/.debug/" << name;
    if (try_candidate(in_debug.path(), MATCHBY::CRC, hints, file, sections)) return true;
    CANDIDATEPATH below_debug_directory;
    // No slash between the two: folder brings its own, as in /usr/lib/debug + /usr/bin + / + name.
    below_debug_directory << hints.debug_directory << folder << "/" << name;
    return try_candidate(below_debug_directory.path(), MATCHBY::CRC, hints, file, sections);
}

}  // namespace console::platform
