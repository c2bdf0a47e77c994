// A whole file mapped read-only into memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console::platform {

struct MAPPEDFILE {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

// False when the path names no regular file of at least one byte that can be
// opened and mapped.
bool map_file(const char* path, MAPPEDFILE& file);

void unmap_file(MAPPEDFILE& file);

}  // namespace console::platform
