// The error report of a program whose debug information a distribution
// split off into a file of its own (objcopy --only-keep-debug, strip,
// objcopy --add-gnu-debuglink): located when the debug file lies where gdb
// looks (by the build id below /usr/lib/debug; by the debuglink name beside
// the program, in .debug/ beside it, or below /usr/lib/debug in the
// program's folder) and is the program's own; plain when it is not (its
// build id or CRC differ) or when the debuglink name would lead out of those
// folders. /usr/lib/debug is a scratch folder mounted over the real one in a
// mount namespace that this test process makes its own.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogue.hpp"
#include "files.hpp"
#include "process.hpp"
#include "runner.hpp"
#include "tools.hpp"

using namespace e2e;

namespace {

namespace fs = std::filesystem;

constexpr const char* DEBUG_FILE_DIRECTORY = "/usr/lib/debug";

// Why there is no namespace: "" once this process has one of its own.
std::string enter_mount_namespace() {
    static std::string problem = [] () -> std::string {
        std::string tried;
        if (unshare(CLONE_NEWNS) != 0) {
            tried = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
            // Without the privilege, as the owner of a user namespace.
            const std::string uid_map = "0 " + std::to_string(geteuid()) + " 1";
            const std::string gid_map = "0 " + std::to_string(getegid()) + " 1";
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return tried + "; unshare(CLONE_NEWUSER | CLONE_NEWNS): " + std::strerror(errno);
            if (!testsupport::write_file("/proc/self/setgroups", "deny") ||
                !testsupport::write_file("/proc/self/uid_map", uid_map) ||
                !testsupport::write_file("/proc/self/gid_map", gid_map))
                return tried + "; the new user namespace's id maps: " + std::strerror(errno);
        }
        // Nothing mounted here may reach the system's own namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mount --make-rprivate /: ") + std::strerror(errno);
        return "";
    }();
    return problem;
}

// A scratch folder over /usr/lib/debug, in this process and the programs it
// starts, until the object goes. Where the system has no such folder, an
// overlay of /usr/lib and the scratch folder's parent (which holds it as
// "debug") shows it there.
class DebugFileDirectory {
  public:
    explicit DebugFileDirectory(const std::string& debug) {
        struct stat status;
        if (stat(DEBUG_FILE_DIRECTORY, &status) == 0 && S_ISDIR(status.st_mode)) {
            mounted_ = DEBUG_FILE_DIRECTORY;
            if (mount(debug.c_str(), mounted_.c_str(), nullptr, MS_BIND, nullptr) != 0) failed();
        } else {
            mounted_ = fs::path(DEBUG_FILE_DIRECTORY).parent_path().string();
            const std::string layers = "lowerdir=" + mounted_ + ":" + fs::path(debug).parent_path().string();
            if (mount("overlay", mounted_.c_str(), "overlay", MS_RDONLY, layers.c_str()) != 0) failed();
        }
    }
    ~DebugFileDirectory() {
        if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
    }
    DebugFileDirectory(const DebugFileDirectory&) = delete;
    DebugFileDirectory& operator=(const DebugFileDirectory&) = delete;

  private:
    void failed() {
        ADD_FAILURE() << "cannot mount the scratch debug-file directory at " << mounted_ << ": "
                      << std::strerror(errno);
        mounted_.clear();
    }
    std::string mounted_;
};

// A tool's run that must succeed.
testing::AssertionResult ran(const std::string& tool, const std::vector<std::string>& args) {
    const auto r = testsupport::run(tool, "", {.args = args});
    if (r.exit_status == 0) return testing::AssertionSuccess();
    std::string line = tool;
    for (const std::string& arg : args) line += " " + arg;
    return testing::AssertionFailure() << line << " ended with " << r.exit_status << ": " << r.error;
}

// The id of the file's build-id note, as objcopy gives the section: the
// note's three sizes, "GNU\0", then the id.
std::string build_id_note(const std::string& objcopy, const std::string& file, const std::string& scratch) {
    const std::string note = scratch + "/build-id-note";
    std::string bytes;
    if (!ran(objcopy, {"--dump-section", ".note.gnu.build-id=" + note, file, scratch + "/dump-target"}) ||
        !testsupport::read_file(note, bytes))
        return "";
    return bytes;
}

std::string hex(const std::string& bytes) {
    std::string text;
    char digits[3];
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

// Replaces the only place of one text in a file by another as long.
testing::AssertionResult replace_once(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes;
    if (!testsupport::read_file(path, bytes)) return testing::AssertionFailure() << "cannot read " << path;
    const std::size_t at = bytes.find(from);
    if (at == std::string::npos || bytes.find(from, at + 1) != std::string::npos || from.size() != to.size())
        return testing::AssertionFailure() << "not one place of the name in " << path;
    bytes.replace(at, from.size(), to);
    if (!testsupport::write_file(path, bytes)) return testing::AssertionFailure() << "cannot write " << path;
    chmod(path.c_str(), 0755);
    return testing::AssertionSuccess();
}

// Where the debug file lies.
enum class Place {
    BESIDE,           // the program's folder, by the debuglink name
    DOT_DEBUG,        // .debug/ in it
    PROGRAM_FOLDER,   // below /usr/lib/debug, in the program's folder's path
    BUILD_ID,         // /usr/lib/debug/.build-id/xx/rest.debug
    WHERE_THE_NAME_LEADS,  // the program's folder joined with the crafted name
    NOWHERE,          // left in the folder above the program's, where it was made
};

// What became of the pair after the split.
enum class Change {
    NONE,
    DEBUG_FILE_CHANGED,  // bytes added to the debug file after linking
    OTHER_BUILD_ID,      // the debug file's build id is not the program's
    NAME_WITH_SLASH,     // the program's debuglink names a file in a folder below
    NAME_GOING_UP,       // or in the folder above
    FIFO_IN_ITS_PLACE,   // a FIFO where the debug file would be, no writer at its other end
};

struct DebugFileCase {
    const char* name;
    const char* strip;   // how the program loses its debug sections
    bool debuglink;      // the program names its debug file
    Place place;
    Change change;
    bool through_symlink;  // started by a link in another folder
    bool located;
};

void PrintTo(const DebugFileCase& c, std::ostream* os) { *os << c.name; }

// The name the debuglink records, and the same-length names a crafted
// program puts in its place.
const std::string LINKED_NAME = "dd_cijfermenger.debug";
const std::string NAME_WITH_SLASH = "d/_cijfermenger.debug";
const std::string NAME_GOING_UP = "../cijfermenger.debug";

const DebugFileCase CASES[] = {
    {"beside_the_program", "--strip-all", true, Place::BESIDE, Change::NONE, false, true},
    {"beside_the_program_symbols_kept", "--strip-debug", true, Place::BESIDE, Change::NONE, false, true},
    {"beside_the_programs_real_path", "--strip-all", true, Place::BESIDE, Change::NONE, true, true},
    {"in_dot_debug", "--strip-all", true, Place::DOT_DEBUG, Change::NONE, false, true},
    {"in_the_debug_directory_by_folder", "--strip-all", true, Place::PROGRAM_FOLDER, Change::NONE, false, true},
    {"in_the_debug_directory_by_folder_real_path", "--strip-all", true, Place::PROGRAM_FOLDER, Change::NONE, true,
     true},
    {"in_the_debug_directory_by_build_id", "--strip-all", false, Place::BUILD_ID, Change::NONE, false, true},
    {"beside_the_program_changed_after_linking", "--strip-all", true, Place::BESIDE, Change::DEBUG_FILE_CHANGED,
     false, false},
    {"in_dot_debug_changed_after_linking", "--strip-all", true, Place::DOT_DEBUG, Change::DEBUG_FILE_CHANGED, false,
     false},
    {"by_folder_changed_after_linking", "--strip-all", true, Place::PROGRAM_FOLDER, Change::DEBUG_FILE_CHANGED, false,
     false},
    {"by_build_id_of_another_build", "--strip-all", false, Place::BUILD_ID, Change::OTHER_BUILD_ID, false, false},
    {"by_a_name_with_a_slash", "--strip-all", true, Place::WHERE_THE_NAME_LEADS, Change::NAME_WITH_SLASH, false,
     false},
    {"by_a_name_going_up", "--strip-all", true, Place::WHERE_THE_NAME_LEADS, Change::NAME_GOING_UP, false, false},
    {"nowhere_looked", "--strip-all", true, Place::NOWHERE, Change::NONE, false, false},
    {"a_fifo_beside_the_program", "--strip-all", true, Place::BESIDE, Change::FIFO_IN_ITS_PLACE, false, false},
};

class SeparateDebugFile : public ::testing::TestWithParam<DebugFileCase> {};

TEST_P(SeparateDebugFile, LocatesTheReportOnlyFromTheProgramsOwn) {
    const DebugFileCase& c = GetParam();
    const std::string program = testsupport::program_path();
    if (testsupport::is_windows_program(program)) GTEST_SKIP() << "a Windows program keeps no ELF debug links";
    const std::string objcopy = testsupport::objcopy_path();
    const std::string strip = testsupport::strip_path();
    if (objcopy.empty() || strip.empty()) GTEST_SKIP() << "no strip or objcopy in this toolchain";
    const bool in_debug_directory = c.place == Place::PROGRAM_FOLDER || c.place == Place::BUILD_ID;
    if (in_debug_directory) {
        const std::string problem = enter_mount_namespace();
        if (!problem.empty())
            GTEST_SKIP() << "no mount namespace of its own to put a scratch folder over " << DEBUG_FILE_DIRECTORY
                         << " (user namespaces unavailable?): " << problem;
    }

    // The report the program gives with its debug information in it.
    const std::string input = "abc\n";
    const auto original = testsupport::run(program, input);
    ASSERT_EQ(original.exit_status, 106);
    const std::string dialogue = dialogue_until_prompt({});
    ASSERT_EQ(original.output.substr(0, dialogue.size()), dialogue);
    report::MainReport located;
    const std::string problem = report::parse_main_report(original.output.substr(dialogue.size()), located);
    ASSERT_EQ(problem, "");
    const std::string plain = dialogue + report::header_start(106) + located.address + CRLF + "  $" +
                              located.address + CRLF + "  $" + located.frame_address + CRLF + CRLF;

    // Its real folder: the lookup joins the program's real path.
    const std::string scratch = testsupport::scratch_dir();
    ASSERT_NE(scratch, "");
    const fs::path dir = fs::canonical(scratch);
    const fs::path bin = dir / "bin";
    const fs::path debug_root = dir / "usr-lib" / "debug";
    fs::create_directories(bin);
    fs::create_directories(debug_root);
    const std::string split = (bin / "cijfermenger").string();
    const std::string debug_file = (dir / LINKED_NAME).string();
    ASSERT_TRUE(ran(objcopy, {"--only-keep-debug", program, debug_file}));
    ASSERT_TRUE(ran(strip, {c.strip, "-o", split, program}));
    if (c.debuglink) {
        ASSERT_TRUE(ran(objcopy, {"--add-gnu-debuglink=" + debug_file, split}));
    }
    const std::string name = c.change == Change::NAME_WITH_SLASH ? NAME_WITH_SLASH
                             : c.change == Change::NAME_GOING_UP ? NAME_GOING_UP
                                                                 : LINKED_NAME;
    if (name != LINKED_NAME) {
        ASSERT_TRUE(replace_once(split, LINKED_NAME + '\0', name + '\0'));
    }
    if (c.change == Change::DEBUG_FILE_CHANGED) {
        std::string bytes;
        ASSERT_TRUE(testsupport::read_file(debug_file, bytes));
        ASSERT_TRUE(testsupport::write_file(debug_file, bytes + std::string(16, '\0')));
    }
    const std::string note = build_id_note(objcopy, split, dir.string());
    // Three sizes and "GNU\0" before an id of at least two bytes.
    ASSERT_GE(note.size(), 18u);
    const std::string id = note.substr(16);
    if (c.change == Change::OTHER_BUILD_ID) {
        std::string other = note;
        other[17] = static_cast<char>(other[17] ^ 0x01);
        const std::string other_note = (dir / "other-note").string();
        ASSERT_TRUE(testsupport::write_file(other_note, other));
        ASSERT_TRUE(ran(objcopy, {"--update-section", ".note.gnu.build-id=" + other_note, debug_file}));
        ASSERT_NE(build_id_note(objcopy, debug_file, dir.string()), note);
    }

    if (c.place != Place::NOWHERE) {
        fs::path target;
        switch (c.place) {
            case Place::BESIDE: target = bin / name; break;
            case Place::DOT_DEBUG: target = bin / ".debug" / name; break;
            case Place::PROGRAM_FOLDER: target = debug_root / bin.relative_path() / name; break;
            case Place::BUILD_ID:
                target = debug_root / ".build-id" / hex(id.substr(0, 1)) / (hex(id.substr(1)) + ".debug");
                break;
            case Place::WHERE_THE_NAME_LEADS: target = (bin / name).lexically_normal(); break;
            case Place::NOWHERE: break;
        }
        fs::create_directories(target.parent_path());
        fs::rename(debug_file, target);
        if (c.change == Change::FIFO_IN_ITS_PLACE) {
            fs::remove(target);
            ASSERT_EQ(mkfifo(target.c_str(), 0644), 0);
        }
    }
    std::string started = split;
    if (c.through_symlink) {
        fs::create_directories(dir / "elsewhere");
        started = (dir / "elsewhere" / "cijfermenger").string();
        fs::create_symlink(split, started);
    }

    testsupport::RunResult r;
    if (in_debug_directory) {
        const DebugFileDirectory mounted(debug_root.string());
        r = testsupport::run(started, input);
    } else {
        r = testsupport::run(started, input);
    }
    EXPECT_EQ(r.exit_status, 106);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, c.located ? original.output : plain);
    testsupport::remove_scratch_dir(scratch);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeparateDebugFile, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
