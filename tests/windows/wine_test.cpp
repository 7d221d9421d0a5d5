// ksm.exe from the 64-bit cross build, run under wine as a Windows user runs it: from its own
// folder on drive C:, with the work folder as the current directory and standard input at its
// end. Its files must match the native ksm's byte for byte and its texts must be the native
// texts with Windows line ends and path separators.
#include "support/signals.hpp"
#include "tool/tool_fixture.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A console text as Windows shows it: the C runtime writes each line end as CR LF.
std::string windows_lines(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        shown += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return shown;
}

// A relative path, or a text whose only slashes separate folders, with Windows separators.
std::string windows_path(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

class WineTest : public testing::Test {
  protected:
    void SetUp() override {
        if (std::string(KSM_WINE).empty()) {
            GTEST_SKIP() << "wine is not installed (apt-get install wine)";
        }
        if (!fs::exists(win64_file("ksm.exe")) || !fs::exists(win64_file("mss32.dll"))) {
            GTEST_SKIP()
                << "no 64-bit Windows build: run tests/windows/cross_build.sh and "
                   "configure this build with -DKSM_WIN64_BUILD_DIR=<that build directory>";
        }
        // The prefix is made once per test run by the windows_wine_prefix_create test.
        setenv("WINEPREFIX", KSM_WINE_PREFIX, 1);
        setenv("WINEDEBUG", "-all", 1);
        unsetenv("WINEPATH");
        const fs::path drive_c = fs::path(KSM_WINE_PREFIX) / "drive_c";
        fs::create_directories(drive_c);
        std::string pattern = (drive_c / "ksm-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        windows_root = "C:\\" + root.filename().string();
        tools = root / "games" / "tools";
        work = root / "work";
        native_work = root / "native";
        for (const fs::path& directory : {tools, work, native_work}) {
            fs::create_directories(directory);
        }
    }

    void TearDown() override {
        if (!root.empty()) {
            fs::remove_all(root);
        }
    }

    static fs::path win64_file(const char* name) { return fs::path(KSM_WIN64_BUILD_DIR) / name; }

    // Puts ksm.exe into C:\ksm-test-XXXXXX\games\tools with `library` as its mss32.dll (none
    // when empty) and returns the program's Windows path.
    std::string install_windows_tool(const fs::path& library) const {
        fs::copy_file(win64_file("ksm.exe"), tools / "ksm.exe");
        if (!library.empty()) {
            fs::copy_file(library, tools / "mss32.dll");
        }
        return windows_root + "\\games\\tools\\ksm.exe";
    }

    // Runs `program` (a Windows path) under wine in the work folder.
    ToolRun wine(const std::string& program, const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv{"wine", program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_tool(KSM_WINE, argv, work);
    }

    ToolRun native_ksm(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv{"ksm"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_tool(KSM_TOOL, argv, native_work);
    }

    fs::path root; // C:\ksm-test-XXXXXX, holding the three folders below
    std::string windows_root;
    fs::path tools;       // games\tools: ksm.exe and its library
    fs::path work;        // the current directory of ksm.exe
    fs::path native_work; // the current directory of the native ksm
};

TEST_F(WineTest, UsageNamesTheProgramByItsLastPathComponent) {
    // The usage needs no library.
    const std::string program = install_windows_tool({});
    const std::string usage = usage_text("ksm.exe");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"-c"}}) {
        const ToolRun run = wine(program, arguments);
        EXPECT_EQ(run.output, windows_lines(usage)) << arguments.size() << " arguments";
        EXPECT_EQ(run.exit_status, 1);
    }
}

TEST_F(WineTest, ConvertsToTheSameBytesAsTheNativeBuild) {
    const struct {
        const char* folder; // where the sound lies, relative to the work folder
        unsigned channels;
        unsigned rate;
        std::size_t frames;
        const char* encoded;
    } cases[] = {{"", 1, 22050, 30001, "song.adp"},
                 {"sounds", 2, 44100, 44100, "song.adx"},
                 {"", 5, 8000, 1000, "song.adx"}};
    const std::string program = install_windows_tool(win64_file("mss32.dll"));
    for (const auto& c : cases) {
        WaveLayout layout;
        layout.channels = static_cast<std::uint16_t>(c.channels);
        layout.sample_rate = c.rate;
        layout.samples = sine_samples(c.frames, c.channels, 20000);
        const fs::path folder = c.folder;
        for (const fs::path& base : {work, native_work}) {
            fs::create_directories(base / folder);
            write_file(base / folder / "song.wav", make_wave(layout));
        }
        const std::string wave = (folder / "song.wav").string();
        const std::string encoded = (folder / c.encoded).string();

        // Decompression replaces the source wave, so the rename over an existing file is run.
        const struct {
            std::vector<std::string> native_arguments;
            std::vector<std::string> windows_arguments;
            std::string output;
        } steps[] = {{{"-c", wave}, {"-c", windows_path(wave)}, encoded},
                     {{"-d", encoded}, {"-d", windows_path(encoded)}, wave}};
        for (const auto& step : steps) {
            const ToolRun native = native_ksm(step.native_arguments);
            const ToolRun windows = wine(program, step.windows_arguments);
            ASSERT_EQ(native.exit_status, 0) << native.output;
            EXPECT_EQ(windows.exit_status, 0) << step.output;
            EXPECT_EQ(windows.output, windows_lines(windows_path(native.output))) << step.output;
            EXPECT_EQ(read_file(work / step.output), read_file(native_work / step.output))
                << step.output;
        }
        EXPECT_EQ(directory_listing(work / folder), directory_listing(native_work / folder))
            << wave;
        for (const fs::path& base : {work, native_work}) {
            fs::remove(base / folder / c.encoded);
        }
    }
}

TEST_F(WineTest, TheForLoopFromTheUsageConvertsEveryFile) {
    const std::string program = install_windows_tool(win64_file("mss32.dll"));
    std::mt19937 generator(7);
    const std::vector<std::string> names = {"intro.adx", "level2.adx", "outro.adx"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Any bytes are valid IMA ADPCM blocks.
        Bytes blocks(72 * (i + 1));
        std::generate(blocks.begin(), blocks.end(), [&] { return generator() & 0xff; });
        write_file(work / names[i], blocks);
        write_file(native_work / names[i], blocks);
        ASSERT_EQ(native_ksm({"-d", names[i]}).exit_status, 0) << names[i];
    }
    // Exactly as the usage text shows it, typed at the command prompt.
    const ToolRun run = run_tool(
        KSM_WINE, {"wine", "cmd", "/c", "for %i in (*.adx) do " + program + " -d %i"}, work);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(directory_listing(work), directory_listing(native_work));
    for (const std::string& name : names) {
        const std::string wave = fs::path(name).replace_extension(".wav").string();
        EXPECT_EQ(read_file(work / wave), read_file(native_work / wave)) << wave;
    }
}

TEST_F(WineTest, LoadsTheLibraryFromTheProgramsFolderOnly) {
    const std::string program = install_windows_tool({});
    // Neither the current directory nor the search path may supply the library.
    fs::copy_file(win64_file("mss32.dll"), work / "mss32.dll");
    setenv("WINEPATH", (windows_root + "\\work").c_str(), 1);
    for (const std::string mode : {"-c", "-x"}) {
        const ToolRun run = wine(program, {mode, "a.wav"});
        EXPECT_EQ(run.output,
                  windows_lines(failure_text("Error: File 'mss32.dll' cannot be loaded!\n")))
            << mode;
        EXPECT_EQ(run.exit_status, 1);
    }
}

TEST_F(WineTest, ReportsAMissingEntryPoint) {
    const std::string program =
        install_windows_tool(win64_file("tests/windows/stubs/missing_export/mss32.dll"));
    const ToolRun run = wine(program, {"-d", "a.adx"});
    EXPECT_EQ(run.output, windows_lines(failure_text(
                              "Error: Function was not found in library 'mss32.dll'!\n")));
    EXPECT_EQ(run.exit_status, 1);
}

TEST_F(WineTest, ReportsAnIllegalModeAndReturnsFromThePromptAtEndOfInput) {
    const std::string program = install_windows_tool(win64_file("mss32.dll"));
    write_file(work / "a.wav", {});
    for (const std::string mode : {"-x", "/c", "--d"}) {
        const ToolRun run = wine(program, {mode, "a.wav"});
        EXPECT_EQ(run.output,
                  windows_lines(failure_text("Error: Illegal parameter " + mode + "\n")))
            << mode;
        EXPECT_EQ(run.exit_status, 1);
    }
    EXPECT_EQ(directory_listing(work), std::vector<std::string>{"a.wav"});
}

} // namespace

TEST_F(WineTest, FailsOnUnusableFilesAsTheNativeBuildDoes) {
    const std::string program = install_windows_tool(win64_file("mss32.dll"));
    const Bytes one_block(72, 0);
    const struct {
        const char* name;
        std::vector<std::pair<const char*, Bytes>> files;
        const char* folder; // made before the run, when not null
        std::vector<std::string> arguments;
    } cases[] = {
        {"missing input", {}, nullptr, {"-c", "missing.wav"}},
        {"not a wave", {{"noise.wav", Bytes(64, 'x')}}, nullptr, {"-c", "noise.wav"}},
        {"empty ADPCM file", {{"empty.adx", {}}}, nullptr, {"-d", "empty.adx"}},
        // Refused by the check before the temporary file, which a folder must fail.
        {"output name is a folder", {{"song.adx", one_block}}, "song.wav", {"-d", "song.adx"}},
    };
    for (const auto& c : cases) {
        for (const fs::path& base : {work, native_work}) {
            for (const auto& [name, bytes] : c.files) {
                write_file(base / name, bytes);
            }
            if (c.folder != nullptr) {
                fs::create_directory(base / c.folder);
            }
        }
        const ToolRun native = native_ksm(c.arguments);
        const ToolRun windows = wine(program, c.arguments);
        EXPECT_EQ(native.exit_status, 1) << c.name;
        EXPECT_EQ(windows.exit_status, 1) << c.name;
        EXPECT_EQ(windows.output, windows_lines(native.output)) << c.name;
        EXPECT_EQ(directory_listing(work), directory_listing(native_work)) << c.name;
        for (const fs::path& base : {work, native_work}) {
            for (const auto& entry : fs::directory_iterator(base)) {
                fs::remove_all(entry.path());
            }
        }
    }
}

namespace {

// Lines for a batch file, which cmd reads with Windows line ends.
std::string batch_file(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Any bytes are valid IMA ADPCM blocks.
Bytes random_blocks(std::size_t block_count, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes blocks(72 * block_count);
    std::generate(blocks.begin(), blocks.end(), [&] { return generator() & 0xff; });
    return blocks;
}

} // namespace

// Starts ksm-drop.exe as Explorer starts it with files dropped on it: the program directly, each
// name quoted only when it holds a space (as wine quotes the arguments it passes on). Standard
// input is a pipe that stays open and never delivers, so a program that waited for it would hang.
ToolRun drop_files(const std::string& drop_target, const std::vector<std::string>& names,
                   const fs::path& directory) {
    std::vector<std::string> argv{"wine", drop_target};
    argv.insert(argv.end(), names.begin(), names.end());
    ToolLimits limits;
    limits.input_open = true;
    return run_tool(KSM_WINE, argv, directory, limits);
}

TEST_F(WineTest, DropTargetConvertsEveryNameExplorerCanHandIt) {
    // wine passes the arguments on in the encoding of the Unix locale; Explorer passes Unicode.
    setenv("LC_ALL", "C.UTF-8", 1);
    install_windows_tool(win64_file("mss32.dll"));
    fs::copy_file(win64_file("ksm-drop.exe"), tools / "ksm-drop.exe");
    WaveLayout layout;
    layout.sample_rate = 22050;
    layout.samples = sine_samples(5000, 1, 12000);
    const Bytes wave = make_wave(layout);
    layout.samples = sine_samples(700, 1, 9000);
    const Bytes master = make_wave(layout);
    enum class Outcome { converted, failed, kept };
    const struct {
        const char* name; // relative to the work folder
        Bytes bytes;
        Outcome outcome;
    } files[] = {
        // Unquoted, a bare & ends a batch file's command line and a % starts a variable.
        {"R&B.wav", wave, Outcome::converted},
        {"100%.wav", wave, Outcome::converted},
        {"%PATH%.adx", random_blocks(2, 1), Outcome::converted},
        {"a^b!.wav", wave, Outcome::converted},
        {"track 01 (final).WAV", wave, Outcome::converted},
        {"効果音.adp", random_blocks(3, 2), Outcome::converted},
        // The dot is in the folder's name: the file has no extension and is decompressed.
        {"old.takes/drums", random_blocks(2, 3), Outcome::converted},
        {"broken take.wav", Bytes(64, 'x'), Outcome::failed},
        // Decoding it would replace the wave beside it.
        {"music (old)/level 2.adx", random_blocks(1, 4), Outcome::kept},
        // Not headerless ADPCM: ksm refuses it, and its reason is listed.
        {"song.mp3", bytes_of(std::string("ID3\x04\0\0\0\0\0\x10", 10) + std::string(200, 'm')),
         Outcome::failed},
        {"last.adx", random_blocks(1, 5), Outcome::converted},
    };
    std::vector<std::string> names;
    for (const auto& file : files) {
        for (const fs::path& base : {work, native_work}) {
            fs::create_directories((base / file.name).parent_path());
            write_file(base / file.name, file.bytes);
        }
        if (file.outcome == Outcome::converted) {
            const fs::path name = file.name;
            const std::string mode =
                name.extension() == ".wav" || name.extension() == ".WAV" ? "-c" : "-d";
            ASSERT_EQ(native_ksm({mode, file.name}).exit_status, 0) << file.name;
        }
        names.push_back(windows_root + "\\work\\" + windows_path(file.name));
    }
    for (const fs::path& base : {work, native_work}) {
        write_file(base / "music (old)/level 2.wav", master);
    }

    const ToolRun run = drop_files(windows_root + "\\games\\tools\\ksm-drop.exe", names, work);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    for (const fs::path& folder : {fs::path(), fs::path("old.takes"), fs::path("music (old)")}) {
        EXPECT_EQ(directory_listing(work / folder), directory_listing(native_work / folder))
            << folder;
        for (const std::string& name : directory_listing(work / folder)) {
            if (fs::is_regular_file(work / folder / name)) {
                EXPECT_EQ(read_file(work / folder / name), read_file(native_work / folder / name))
                    << folder / name;
            }
        }
    }
    // ksm ran from each file's folder: its messages name the file alone.
    EXPECT_NE(run.output.find("File was successfully compressed to R&B.adp!"), std::string::npos);
    EXPECT_NE(run.output.find(windows_lines("level 2.adx: level 2.wav exists, not replaced\n")),
              std::string::npos)
        << run.output;
    // A failure does not stop the files after it, each is listed with its reason, and the window
    // waits once, at the end: ksm's own prompts are left out.
    const std::string summary = windows_lines(
        "ksm-drop: 8 converted, 3 failed.\nFailed:\n  \"" + windows_root +
        "\\work\\broken take.wav\": Error: File broken take.wav is an invalid wave file\n  \"" +
        windows_root +
        "\\work\\music (old)\\level 2.adx\": level 2.wav exists, not replaced\n  \"" +
        windows_root +
        "\\work\\song.mp3\": Error: File song.mp3 is an MP3 file, not headerless ADPCM\n"
        "Press any key to continue . . . \n");
    ASSERT_GE(run.output.size(), summary.size());
    EXPECT_EQ(run.output.substr(run.output.size() - summary.size()), summary) << run.output;
    EXPECT_EQ(run.output.find("Press any key"), run.output.rfind("Press any key"));
    EXPECT_EQ(run.output.find("Press Enter"), std::string::npos) << run.output;
    EXPECT_NE(
        run.output.find(windows_lines("Error: File broken take.wav is an invalid wave file\n\n")),
        std::string::npos)
        << "ksm's own message, passed on where it printed it, with no prompt after it";
}

TEST_F(WineTest, DropTargetStartedAloneSaysWhatItIsFor) {
    fs::copy_file(win64_file("ksm-drop.exe"), tools / "ksm-drop.exe");
    const ToolRun run = drop_files(windows_root + "\\games\\tools\\ksm-drop.exe", {}, work);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output,
              windows_lines("Drop sound files on ksm-drop.exe, or send them to it from "
                            "Explorer's \"Send to\" menu:\n.wav files are compressed, all others "
                            "decompressed, each beside its original.\n"
                            "Press any key to continue . . . \n"));
}

TEST_F(WineTest, TakesUtf8FileNamesAndCountsTheirLimitInBytes) {
    // wine passes the arguments on in the encoding of the Unix locale; Windows passes Unicode.
    setenv("LC_ALL", "C.UTF-8", 1);
    const std::string program = install_windows_tool(win64_file("mss32.dll"));
    WaveLayout layout;
    layout.samples = sine_samples(3000, 1, 9000);
    std::string long_stem;
    for (int i = 0; i < 83; ++i) {
        long_stem += "音"; // three bytes each
    }
    for (const std::string& stem : {std::string("効果音"), long_stem}) {
        for (const fs::path& base : {work, native_work}) {
            write_file(base / (stem + ".wav"), make_wave(layout));
        }
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"-c", stem + ".wav"}, {"-d", stem + ".adp"}}) {
            const ToolRun native = native_ksm(arguments);
            const ToolRun windows = wine(program, arguments);
            ASSERT_EQ(native.exit_status, 0) << native.output;
            EXPECT_EQ(windows.exit_status, 0) << windows.output;
            EXPECT_EQ(windows.output, windows_lines(native.output));
        }
        EXPECT_EQ(read_file(work / (stem + ".wav")), read_file(native_work / (stem + ".wav")));
        EXPECT_EQ(read_file(work / (stem + ".adp")), read_file(native_work / (stem + ".adp")));
    }
    // 86 characters, but 262 bytes: refused as on Linux.
    const std::vector<std::string> too_long = {"-c", long_stem + "音音音.wav"};
    const ToolRun native = native_ksm(too_long);
    ASSERT_NE(native.output.find("is too long"), std::string::npos);
    EXPECT_EQ(wine(program, too_long).output, windows_lines(native.output));
}

TEST_F(WineTest, TheReadmesBatchRecipeConvertsEveryNameAndLogsTheFailures) {
    install_windows_tool(win64_file("mss32.dll"));
    setenv("WINEPATH", (windows_root + "\\games\\tools").c_str(), 1);
    const struct {
        const char* name;
        Bytes bytes;
    } files[] = {{"level 1.adx", random_blocks(2, 3)},
                 {"boss (final).adx", random_blocks(1, 4)},
                 {"empty.adx", {}},
                 {"track 1.adx", random_blocks(3, 5)}};
    for (const auto& file : files) {
        write_file(work / file.name, file.bytes);
        write_file(native_work / file.name, file.bytes);
        native_ksm({"-d", file.name});
    }
    write_file(work / "convert-all.cmd", bytes_of(batch_file({
                                             "@echo off",
                                             "for %%f in (*.adx) do (",
                                             "  ksm -d \"%%f\" <nul",
                                             "  if errorlevel 1 >>errors.txt echo %%f",
                                             ")",
                                         })));
    const ToolRun run = run_tool(KSM_WINE, {"wine", "cmd", "/c", "convert-all.cmd"}, work);
    EXPECT_EQ(read_file(work / "errors.txt"), bytes_of("empty.adx\r\n")) << run.output;
    for (const char* wave : {"level 1.wav", "boss (final).wav", "track 1.wav"}) {
        EXPECT_EQ(read_file(work / wave), read_file(native_work / wave)) << wave;
    }
}

// wine turns SIGINT into the console's Ctrl-C event, which the console handler answers by
// removing the temporary file and ending the process with status 1.
TEST_F(WineTest, CtrlCRemovesTheTemporaryFile) {
    const std::string program = install_windows_tool(win64_file("mss32.dll"));
    WaveLayout layout;
    layout.channels = 2;
    layout.samples = pcm16_bytes(noise_frames(60 * 44100, 2, 8000, 3));
    write_file(work / "long.wav", make_wave(layout));
    const Bytes old_output = {'o', 'l', 'd'};
    write_file(work / "long.adx", old_output);

    StartedTool started = start_tool(KSM_WINE, {"wine", program, "-c", "long.wav"}, work);
    bool temporary_seen = false;
    for (int wait = 0; wait < 30000 && !temporary_seen; ++wait) {
        for (const std::string& name : directory_listing(work)) {
            temporary_seen = temporary_seen || name.starts_with("~ksm");
        }
        usleep(1000);
    }
    ASSERT_TRUE(temporary_seen);
    kill(started.process, SIGINT);
    const ToolRun run = finish_tool(started);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    // The handler marks the open file for deletion; wineserver deletes it as it closes the ended
    // process's handles, which may be a moment after the wine process itself has gone.
    const std::vector<std::string> expected = {"long.adx", "long.wav"};
    for (int wait = 0; wait < 5000 && directory_listing(work) != expected; ++wait) {
        usleep(1000);
    }
    EXPECT_EQ(directory_listing(work), expected);
    EXPECT_EQ(read_file(work / "long.adx"), old_output);
}

// Windows drops the trailing dots and spaces of a name, so "voice.adp." and "voice.adp " open
// voice.adp: they are read as the mono file it is and named after it, as the native build reads
// voice.adp.
TEST_F(WineTest, ANameWithTrailingDotsOrSpacesIsTheFileWindowsOpens) {
    const std::string program = install_windows_tool(win64_file("mss32.dll"));
    const Bytes blocks = random_blocks(3, 5);
    write_file(native_work / "voice.adp", blocks);
    const ToolRun native = native_ksm({"-d", "voice.adp"});
    ASSERT_EQ(native.exit_status, 0) << native.output;
    for (const std::string typed : {"voice.adp.", "voice.adp ", "voice.adp. .."}) {
        SCOPED_TRACE("\"" + typed + "\"");
        write_file(work / "voice.adp", blocks);
        const ToolRun windows = wine(program, {"-d", typed});
        EXPECT_EQ(windows.exit_status, 0);
        EXPECT_EQ(windows.output, windows_lines(native.output));
        EXPECT_EQ(read_file(work / "voice.wav"), read_file(native_work / "voice.wav"));
        EXPECT_EQ(directory_listing(work), (std::vector<std::string>{"voice.adp", "voice.wav"}));
        fs::remove(work / "voice.wav");
    }
}
