#include "console/platform/linux/debug_links.hpp"

#include <elf.h>

#include <cstring>

#include "console/platform/linux/elf_sections.hpp"

namespace console::platform {

namespace {

// The note's id when it is the build id; false for any other note.
bool build_id_in(const std::uint8_t* name, std::uint32_t name_size, std::uint32_t type, const std::uint8_t* id,
                 std::uint32_t id_size, BUILDID& found) {
    static constexpr char owner[] = "GNU";
    if (type != NT_GNU_BUILD_ID || name_size != sizeof owner || std::memcmp(name, owner, sizeof owner) != 0)
        return false;
    if (id_size == 0 || id_size > MAX_BUILD_ID) return false;
    std::memcpy(found.bytes, id, id_size);
    found.size = id_size;
    return true;
}

std::uint64_t aligned_offset(std::uint64_t size, std::uint64_t alignment) {
    return (size + alignment - 1) / alignment * alignment;
}

// The build id among the notes of one section. A note that does not lie
// whole in the section ends the walk.
bool build_id_among(const dwarf::SECTION notes, std::uint64_t alignment, BUILDID& found) {
    // The owner and the id each start at an offset aligned to 4 bytes, or to
    // 8 in a section aligned so.
    alignment = alignment == 8 ? 8 : 4;
    std::uint64_t at = 0;
    while (notes.size - at >= 12) {
        std::uint32_t words[3];
        std::memcpy(words, notes.data + at, sizeof words);
        const std::uint64_t name_at = at + sizeof words;
        if (words[0] > notes.size - name_at) return false;
        const std::uint64_t id_at = aligned_offset(name_at + words[0], alignment);
        if (id_at > notes.size || words[1] > notes.size - id_at) return false;
        if (build_id_in(notes.data + name_at, words[0], words[2], notes.data + id_at, words[1], found)) return true;
        at = aligned_offset(id_at + words[1], alignment);
        if (at > notes.size) return false;
    }
    return false;
}

}  // namespace

bool elf_build_id(const std::uint8_t* file, std::size_t size, BUILDID& id) {
    id.size = 0;
    ELFSECTIONS table;
    if (!elf_sections(file, size, table)) return false;
    for (std::uint64_t i = 1; i < table.count; ++i) {
        ELFSECTION section;
        if (elf_section(table, i, section) && section.type == SHT_NOTE &&
            build_id_among(section.bytes, section.alignment, id))
            return true;
    }
    return false;
}

bool elf_debuglink(const std::uint8_t* file, std::size_t size, DEBUGLINK& link) {
    link.name[0] = '\0';
    link.crc = 0;
    ELFSECTIONS table;
    ELFSECTION section;
    if (!elf_sections(file, size, table) || !elf_section_named(table, ".gnu_debuglink", section)) return false;
    const std::uint8_t* const bytes = section.bytes.data;
    const std::size_t end = section.bytes.size;
    std::size_t length = 0;
    while (length < end && bytes[length] != '\0') ++length;
    // The name, its NUL, padding to 4 bytes, then the CRC.
    const std::size_t crc_at = (length + 1 + 3) / 4 * 4;
    if (length == end || length == 0 || length >= MAX_DEBUGLINK_NAME || end < crc_at || end - crc_at < 4)
        return false;
    // A plain file name only: a crafted program must not send the lookup
    // elsewhere.
    if (std::memchr(bytes, '/', length) != nullptr || (length == 1 && bytes[0] == '.') ||
        (length == 2 && bytes[0] == '.' && bytes[1] == '.'))
        return false;
    std::memcpy(link.name, bytes, length);
    link.name[length] = '\0';
    std::memcpy(&link.crc, bytes + crc_at, sizeof link.crc);
    return true;
}

}  // namespace console::platform
