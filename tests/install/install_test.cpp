// Installs this build with `cmake --install --prefix /usr` into a scratch
// root (DESTDIR), as a package build does, and runs the installed program
// from there: it must be where a Debian user looks for a game, carry its
// manual page, licence and changelog, and still have the debug information
// its error report reads.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "files.hpp"
#include "process.hpp"
#include "program_texts.hpp"
#include "report_shape.hpp"
#include "tools.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::Input;
using testsupport::Output;
using testsupport::RunResult;

std::string file_bytes(const fs::path& path) {
    std::string bytes;
    EXPECT_TRUE(testsupport::read_file(path, bytes)) << "cannot read " << path;
    return bytes;
}

class InstalledTree : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = testsupport::scratch_dir();
        ASSERT_FALSE(root_.empty()) << "no scratch root to install into";
        ASSERT_EQ(setenv("DESTDIR", root_.c_str(), 1), 0);
        install_ = testsupport::run(CMAKE_COMMAND_PATH, "",
                                    {.args = {"--install", BUILD_DIR, "--prefix", "/usr"}});
        unsetenv("DESTDIR");
    }

    static void TearDownTestSuite() { testsupport::remove_scratch_dir(root_); }

    void SetUp() override {
        ASSERT_EQ(install_.exit_status, 0) << "cmake --install failed:\n"
                                           << install_.output << install_.error;
    }

    static fs::path program() { return root_ / "usr/games/cijfermenger"; }
    static fs::path manual_page() { return root_ / "usr" / MAN_DIR / "man6/cijfermenger.6"; }

    // Whether the installed program's output is the dialogue up to its first
    // prompt and then the report of error 106 in main; the report's parts in
    // parsed. The start-up routine's frame line need not be located.
    static testing::AssertionResult stopped_with_report(const RunResult& run, report::MainReport& parsed) {
        if (run.exit_status != 106) return testing::AssertionFailure() << "exit status " << run.exit_status;
        const std::string dialogue = texts::dialogue_until_prompt({});
        if (run.output.compare(0, dialogue.size(), dialogue) != 0)
            return testing::AssertionFailure() << "not the dialogue up to its first prompt:\n" << run.output;
        const std::string problem =
            report::parse_main_report(run.output.substr(dialogue.size()), parsed, report::Sources::BEHIND_A_FOLDER);
        if (!problem.empty()) return testing::AssertionFailure() << problem;
        if (parsed.code != 106) return testing::AssertionFailure() << "the report names error " << parsed.code;
        return testing::AssertionSuccess();
    }

    static inline fs::path root_;
    static inline RunResult install_;
};

TEST_F(InstalledTree, PutsProgramAndManualPageInPlace) {
    EXPECT_TRUE(fs::is_regular_file(program())) << program();
    EXPECT_EQ(access(program().c_str(), X_OK), 0) << program() << " is not executable";
    ASSERT_TRUE(fs::is_regular_file(manual_page())) << manual_page();
    EXPECT_EQ(file_bytes(manual_page()), file_bytes(fs::path(SOURCE_DIR) / "docs/cijfermenger.6"));
}

TEST_F(InstalledTree, PutsLicenceAndChangelogInTheDocumentationFolder) {
    const fs::path doc = root_ / "usr/share/doc/cijfermenger";
    EXPECT_EQ(file_bytes(doc / "changelog"), file_bytes(fs::path(SOURCE_DIR) / "CHANGELOG"));
    const std::string copyright = file_bytes(doc / "copyright");
    EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos) << copyright;
}

TEST_F(InstalledTree, InstalledProgramRunsTheDialogue) {
    const RunResult run = testsupport::run(program(), "6\n-1\n\n");
    EXPECT_EQ(run.exit_status, 0);
    // 6 is 110 in binary: its digits reversed, 011, make 3.
    EXPECT_EQ(run.output, texts::whole_dialogue({3}));
    EXPECT_EQ(run.error, "");
}

TEST_F(InstalledTree, InstalledProgramLocatesItsErrorStop) {
    // The located line names main and its source file only if installing
    // left the debug information in the program.
    report::MainReport parsed;
    EXPECT_TRUE(stopped_with_report(testsupport::run(program(), "abc\n"), parsed));
}

TEST_F(InstalledTree, Addr2lineFindsTheReportedAddressInTheInstalledProgram) {
    if (testsupport::addr2line_path().empty()) GTEST_SKIP() << "no addr2line in this toolchain";
    report::MainReport parsed;
    ASSERT_TRUE(stopped_with_report(testsupport::run(program(), "abc\n"), parsed));
    // The address is a return address: one less lies in the call, as the
    // manual page tells the user to look it up.
    const auto place = testsupport::look_up(program(), std::stoul(parsed.address, nullptr, 16) - 1);
    ASSERT_TRUE(place);
    EXPECT_NE(place->routine.find(report::MAIN.name), std::string::npos) << place->routine;
    EXPECT_TRUE(report::ends_with_path(place->file, report::MAIN.source)) << place->file;
    // The file it names is there to be read, wherever the build ran.
    EXPECT_TRUE(std::filesystem::is_regular_file(place->file)) << place->file;
    EXPECT_EQ(place->line, parsed.main.line);
}

}  // namespace
