// The program's image: where the loader put it, how large it is, and how far
// that is from the base it was linked for. The base it was linked for is read
// from the headers in the program's file: the loader may write the base it
// chose into the headers in memory when it moves an image.
#include "console/platform/windows/windows_api.hpp"

#include "console/platform.hpp"
#include "console/platform/windows/own_path.hpp"

// Set by the linker: the first byte of the image, its DOS header.
extern "C" const char __ImageBase[];

namespace console::platform {

namespace {

// The headers of a PE image lie in its first page.
constexpr DWORD HEADER_BYTES = 4096;
char file_headers[HEADER_BYTES];

// The PE headers behind a DOS header of which size bytes are at hand; null
// when they are not those of an image for this processor (PE32+ on x64, PE32
// on 32-bit x86: IMAGE_NT_HEADERS is the build's own).
const IMAGE_NT_HEADERS* pe_headers(const char* image, std::size_t size) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    if (size < sizeof(IMAGE_DOS_HEADER) || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
        static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS) > size)
        return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
        return nullptr;
    return nt;
}

// The base the program's file was linked for; false when the file cannot
// be read.
bool linked_base(ULONG_PTR& base) {
    const HANDLE file =
        CreateFileW(own_wide_path(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    const bool read = ReadFile(file, file_headers, HEADER_BYTES, &got, nullptr);
    CloseHandle(file);
    if (!read) return false;
    const IMAGE_NT_HEADERS* nt = pe_headers(file_headers, got);
    if (nt == nullptr) return false;
    base = nt->OptionalHeader.ImageBase;
    return true;
}

IMAGE image;
bool known = false;

}  // namespace

IMAGE own_image() {
    if (known) return image;
    const char* const start = __ImageBase;
    const IMAGE_NT_HEADERS* loaded = pe_headers(start, HEADER_BYTES);
    // Where the file cannot be read, the headers in memory are all there is.
    ULONG_PTR base = loaded->OptionalHeader.ImageBase;
    linked_base(base);
    image.start = reinterpret_cast<std::uintptr_t>(start);
    image.end = image.start + loaded->OptionalHeader.SizeOfImage;
    image.displacement = image.start - static_cast<std::uintptr_t>(base);
    known = true;
    return image;
}

}  // namespace console::platform
