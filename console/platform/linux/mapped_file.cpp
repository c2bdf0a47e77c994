#include "console/platform/linux/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace console::platform {

bool map_file(const char* path, MAPPEDFILE& file) {
    file = MAPPEDFILE{};
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status;
    void* bytes = MAP_FAILED;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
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
