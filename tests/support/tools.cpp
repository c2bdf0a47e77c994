/*
 * Gets the binary tools' paths from program_from, given an environment variable's name and a
 * configured value, and finds other programs by walking PATH in order.
 */
#include "tools.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "runner.hpp"

namespace testsupport {

std::string addr2line_path() { return program_from("CIJFERMENGER_ADDR2LINE", TESTSUPPORT_ADDR2LINE); }

std::string strip_path() { return program_from("CIJFERMENGER_STRIP", TESTSUPPORT_STRIP); }

std::string objcopy_path() { return program_from("CIJFERMENGER_OBJCOPY", TESTSUPPORT_OBJCOPY); }

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry means the current directory: "/bin::/usr/bin" tries ./name second.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat info {};
        // A searchable directory passes X_OK too, hence the regular-file test; stat follows
        // symbolic links, so a linked tool counts.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

}  // namespace testsupport
