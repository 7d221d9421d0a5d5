/*
 * Checks how the tool handles its command line, file names and library before any coding: usage
 * text, illegal modes, unreadable inputs, names too long, and a missing library or entry point.
 * Each test runs the tool in the ToolTest fixture's work directory and checks the printed text
 * with failed_with or failed_with_output, and most also check that the work directory gained no
 * file.
 */
#include "tool/tool_fixture.hpp"

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

using FrontEndTest = ToolTest;

TEST_F(FrontEndTest, TooFewArgumentsShowTheUsageWithoutLoadingTheCodec) {
    // No library beside this copy: the usage path must not need one.
    const fs::path lone_tool = install_tool({});
    // The shown name is argv[0] cut after its last backslash but kept whole with forward slashes:
    // the backslash path shows ksm.exe, the slash path shows as typed, and a name ending in a
    // backslash shows empty.
    const struct {
        std::vector<std::string> argv;
        std::string shown_name;
    } cases[] = {{{"ksm"}, "ksm"},
                 {{"C:\\games\\tools\\ksm.exe", "-c"}, "ksm.exe"},
                 {{"/usr/local/bin/ksm", "-d"}, "/usr/local/bin/ksm"},
                 {{"tools\\"}, ""}};
    for (const auto& c : cases) {
        const ToolRun run = run_tool(lone_tool, c.argv, work);
        EXPECT_TRUE(failed_with_output(run, usage_text(c.shown_name))) << c.argv[0];
    }
    EXPECT_TRUE(work_files().empty());
}

TEST_F(FrontEndTest, IllegalModesAreReportedAsTyped) {
    write_file(work / "a.wav", {});
    // Each mode is echoed exactly, the empty one and the one with a trailing space included, so
    // nothing may be trimmed.
    for (const std::string mode : {"c", "-cx", "-x", "", "--d", "/c", "-c "}) {
        const ToolRun run = ksm({mode, "a.wav"});
        EXPECT_TRUE(failed_with(run, "Error: Illegal parameter " + mode + "\n")) << mode;
    }
    EXPECT_EQ(work_files(), std::vector<std::string>{"a.wav"});
}

TEST_F(FrontEndTest, ModesIgnoreCaseAndMissingInputsCreateNothing) {
    fs::create_directory(work / "folder.adx");
    for (const std::string mode : {"-c", "-C", "-d", "-D"}) {
        // A missing file, an unexpanded wildcard, an empty name and a directory all fail the same
        // way, and the third argument never matters.
        for (const std::string name : {"missing.wav", "*.adx", "", "folder.adx"}) {
            const ToolRun run = ksm({mode, name, "ignored.wav"});
            EXPECT_TRUE(failed_with(run, "Error: File " + name + " cannot be opened for reading\n"))
                << mode << " " << name;
        }
    }
    EXPECT_EQ(work_files(), std::vector<std::string>{"folder.adx"});
}

// The tool measures its input; a pipe has no length, and a FIFO with no writer would block the
// open for ever.
TEST_F(FrontEndTest, APipeAsTheSoundFileCannotBeRead) {
    // The pipe has no writer; an open that waited for one would hang the test.
    ASSERT_EQ(mkfifo((work / "pipe.wav").c_str(), 0600), 0);
    for (const std::string mode : {"-c", "-d"}) {
        const ToolRun run = ksm({mode, "pipe.wav"});
        EXPECT_TRUE(failed_with(run, "Error: File pipe.wav cannot be opened for reading\n"))
            << mode;
    }
    EXPECT_EQ(work_files(), std::vector<std::string>{"pipe.wav"});
}

TEST_F(FrontEndTest, NamesTooLongAreRejectedBeforeAnythingIsOpened) {
    const std::string too_long(260, 'a');
    // A file name component holds at most 255 bytes, so the long names lie in a directory.
    fs::create_directory(work / "dir");
    // Each name fits, yet its output name would reach 260 bytes, the length of too_long: four
    // bytes of extension after 256, or .WAV becoming .wav_ after 259.
    const std::string no_room_for_extension = "dir/" + std::string(252, 'b');
    const std::string no_room_for_mark = "dir/" + std::string(251, 'c') + ".WAV";
    write_file(work / no_room_for_extension, {1});
    write_file(work / no_room_for_mark, {1});
    const struct {
        const char* mode;
        std::string name;
    } cases[] = {{"-c", too_long},
                 {"-d", too_long},
                 {"-c", no_room_for_extension},
                 {"-d", no_room_for_extension},
                 {"-d", no_room_for_mark}};
    for (const auto& c : cases) {
        const ToolRun run = ksm({c.mode, c.name});
        EXPECT_TRUE(failed_with(run, "Error: File name " + c.name + " is too long\n"))
            << c.mode << " " << c.name.size();
    }
    // Only the two files written above remain in the directory.
    EXPECT_EQ(directory_listing(work / "dir").size(), 2u);
}

// The name fits the tool's limit, but its output's last component is longer than the file
// system takes.
TEST_F(FrontEndTest, AnOutputComponentOverTheFileSystemsLimitIsTooLong) {
    // The 254-byte component fits, but decoding turns .x into .wav, a 256-byte component past the
    // 255-byte limit.
    const std::string input = std::string(252, 'e') + ".x";
    write_file(work / input, Bytes(72, 0));
    const ToolRun run = ksm({"-d", input});
    EXPECT_TRUE(
        failed_with(run, "Error: File name " + std::string(252, 'e') + ".wav is too long\n"));
}

// "--" after the mode ends the options, so a name may begin with '-'.
TEST_F(FrontEndTest, ADoubleDashLetsANameBeginWithADash) {
    write_file(work / "-x.adx", Bytes(72, 0));
    const ToolRun run = ksm({"-d", "--", "-x.adx"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(fs::exists(work / "-x.wav"));
    // With nothing after -- there is no input name, so the usage text is shown.
    EXPECT_EQ(ksm({"-d", "--"}).output, usage_text("ksm"));
}

TEST_F(FrontEndTest, ReportsAMissingLibraryBeforeTheMode) {
    // The tool sits alone in its directory, and the library copied into the work directory is not
    // found, so both a valid and an illegal mode get the loading error first.
    const fs::path lone_tool = install_tool({});
    // A library in the current directory is never loaded.
    fs::copy_file(KSM_CODEC, work / "mss32.dll");
    for (const std::string mode : {"-c", "-x"}) {
        const ToolRun run = run_in_work(lone_tool, {mode, "a.wav"});
        EXPECT_TRUE(failed_with(run, "Error: File 'mss32.dll' cannot be loaded!\n"));
    }
}

TEST_F(FrontEndTest, ReportsAMissingEntryPoint) {
    // a.adx is never written, so the missing function is reported before any input is opened.
    const ToolRun run = run_in_work(install_tool(KSM_STUB_MISSING_EXPORT), {"-d", "a.adx"});
    EXPECT_TRUE(failed_with(run, "Error: Function was not found in library 'mss32.dll'!\n"));
}

TEST_F(FrontEndTest, AnOutputThatCannotBeWrittenIsReportedByItsName) {
    write_file(work / "song.adx", Bytes(72, 0));
    // A directory named song.wav blocks the output; the error names it, and both entries remain.
    fs::create_directory(work / "song.wav");
    const ToolRun run = ksm({"-d", "song.adx"});
    EXPECT_TRUE(failed_with(run, "Error: File song.wav cannot be opened for writing\n"));
    EXPECT_EQ(work_files(), (std::vector<std::string>{"song.adx", "song.wav"}));
}

} // namespace
