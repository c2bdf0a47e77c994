#include "console/platform/linux/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace console::platform {

bool map_file(const char* path, MAPPEDFILE& file) {
    file = MAPPEDFILE{};
    // Not blocking: a FIFO put where a debug file is looked for would hold
    // the error report for ever before the file's kind is known.
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return false;
    struct stat status;
    void* bytes = MAP_FAILED;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uint64_t>(status.st_size) <= SIZE_MAX)
        bytes = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    close(descriptor);
    if (bytes == MAP_FAILED) return false;
    file = MAPPEDFILE{static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(status.st_size)};
    return true;
}

void unmap_file(MAPPEDFILE& file) {
    if (file.bytes != nullptr) munmap(const_cast<std::uint8_t*>(file.bytes), file.size);
    file = MAPPEDFILE{};
}

}  // namespace console::platform
