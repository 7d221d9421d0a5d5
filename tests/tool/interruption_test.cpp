// A run stopped from outside leaves nothing behind, and a reader that goes away takes no
// conversion with it.
#include "support/signals.hpp"
#include "tool/tool_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class InterruptionTest : public ToolTest {
  protected:
    void SetUp() override {
        WaveLayout layout;
        layout.channels = 2;
        layout.samples = pcm16_bytes(noise_frames(10 * 44100, 2, 8000, 7));
        write_file(work / "long.wav", make_wave(layout));
        write_file(work / "long.adx", old_output);
    }

    bool temporary_file_appears(const StartedTool& started) const {
        return ::temporary_file_appears(started, work);
    }

    StartedTool start_ksm(const std::vector<std::string>& arguments, ToolLimits limits = {}) {
        std::vector<std::string> argv = arguments;
        argv.insert(argv.begin(), "ksm");
        return start_tool(KSM_TOOL, argv, work, limits);
    }

    std::string temporary_name() const { return temporary_name_in(work); }

    const Bytes old_output = {'o', 'l', 'd'};
};

TEST_F(InterruptionTest, AStoppedConversionRemovesItsTemporaryFile) {
    for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                           SIGVTALRM, SIGSTKFLT, SIGPWR, SIGRTMIN + 3}) {
        StartedTool started = start_ksm({"-c", "long.wav"});
        ASSERT_TRUE(temporary_file_appears(started)) << stop;
        // Only its owner may read it while it is written.
        EXPECT_EQ(fs::status(work / temporary_name()).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
        kill(started.process, stop);
        const ToolRun run = finish_tool(started);
        EXPECT_EQ(run.stop_signal, stop) << "ended with the signal's own status";
        EXPECT_EQ(work_files(), (std::vector<std::string>{"long.adx", "long.wav"})) << stop;
        EXPECT_EQ(read_file(work / "long.adx"), old_output) << stop;
    }
}

// nohup, or a background job of a script: a signal ignored at start stays ignored.
TEST_F(InterruptionTest, ASignalIgnoredAtStartStaysIgnored) {
    ASSERT_EQ(ksm({"-c", "long.wav"}).exit_status, 0);
    const Bytes expected = read_file(work / "long.adx");
    write_file(work / "long.adx", old_output);
    StartedTool started =
        start_ksm({"-c", "long.wav"}, {.ignored_signals = {SIGHUP, SIGINT, SIGPIPE}});
    ASSERT_TRUE(temporary_file_appears(started));
    for (const int ignored : {SIGHUP, SIGINT, SIGPIPE}) {
        kill(started.process, ignored);
    }
    const ToolRun run = finish_tool(started);
    EXPECT_EQ(run.stop_signal, 0);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(read_file(work / "long.adx"), expected);
}

// SIGKILL cannot be handled: the killed run's temporary file stays, under a name that says whose
// it is, for a person to remove. No run removes files by their names, which may be anyone's: a
// file of the user's own so named, or the input itself.
TEST_F(InterruptionTest, AKilledRunsTemporaryFileStaysForAPersonToRemove) {
    StartedTool started = start_ksm({"-c", "long.wav"});
    ASSERT_TRUE(temporary_file_appears(started));
    kill(started.process, SIGKILL);
    finish_tool(started);
    const std::string left = temporary_name();
    // "~ksm", 12 lower-case hexadecimal digits, ".tmp".
    const auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    EXPECT_TRUE(left.size() == 20 && left.starts_with("~ksm") && left.ends_with(".tmp") &&
                std::all_of(left.begin() + 4, left.end() - 4, lower_hex))
        << left;

    WaveLayout short_sound;
    short_sound.samples = Bytes(400, 1);
    const char* own_name = "~ksm00000000cafe.tmp";
    write_file(work / own_name, make_wave(short_sound));
    const auto written_before = fs::file_time_type::clock::now() - std::chrono::seconds(10);
    fs::last_write_time(work / left, written_before);
    fs::last_write_time(work / own_name, written_before);
    ASSERT_EQ(ksm({"-c", own_name}).exit_status, 0);
    std::vector<std::string> expected = {left, "~ksm00000000cafe.adp", own_name, "long.adx",
                                         "long.wav"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(work_files(), expected);
}

// A run holds the lock on its temporary file until the file has its final name, so a file that
// no process holds is never a live run's, even while the rename waits.
TEST_F(InterruptionTest, TheTemporaryFileStaysLockedUntilItIsRenamed) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs strace to hold the rename back";
    }
    StartedTool started = start_tool(
        "/usr/bin/strace",
        {"strace", "-f", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
         "inject=rename,renameat,renameat2:delay_enter=1000000", KSM_TOOL, "-c", "long.wav"},
        work);
    ASSERT_TRUE(temporary_file_appears(started));
    // A file is unlocked for a moment between its creation and its lock (a run whose lock this
    // probe takes then starts again under another name); once seen locked, it must stay locked
    // until it has its final name.
    std::string locked_name;
    bool seen_unlocked = false;
    for (std::string name; !(name = temporary_name()).empty();) {
        const int fd = open((work / name).c_str(), O_RDONLY);
        if (fd >= 0) {
            const bool unlocked = flock(fd, LOCK_EX | LOCK_NB) == 0;
            close(fd);
            if (!unlocked) {
                locked_name = name;
            } else if (name == locked_name) {
                seen_unlocked = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(locked_name.empty());
    // The output, not the status: a leak checker cannot work under strace and fails the exit.
    EXPECT_TRUE(finish_tool(started).output.ends_with("successfully compressed to long.adx!\n"));
    EXPECT_FALSE(seen_unlocked);
}

// Started with standard input and output closed, the tool must not take descriptor 1 for its
// output file and write its console text into it.
TEST_F(InterruptionTest, ClosedStandardStreamsTakeNoTextIntoTheOutput) {
    ASSERT_EQ(ksm({"-c", "long.wav"}).exit_status, 0);
    const Bytes expected = read_file(work / "long.adx");
    fs::remove(work / "long.adx");
    StartedTool started = start_ksm({"-c", "long.wav"}, {.streams_closed = true});
    EXPECT_EQ(finish_tool(started).exit_status, 0);
    EXPECT_EQ(read_file(work / "long.adx"), expected);

    // Nor where there is no null device to put under them (an empty /dev in a container).
    if (!private_mounts_work()) {
        GTEST_SKIP() << "needs root and mount namespaces to run the tool with an empty /dev";
    }
    fs::remove(work / "long.adx");
    started = start_ksm({"-c", "long.wav"},
                        {.streams_closed = true, .private_mounts = {{"tmpfs", "/dev"}}});
    EXPECT_EQ(finish_tool(started).exit_status, 0);
    EXPECT_EQ(read_file(work / "long.adx"), expected);
}

// ksm -c long.wav | head -1: the text is lost, the file is written and the status says so.
TEST_F(InterruptionTest, AClosedStandardOutputDoesNotStopTheConversion) {
    ASSERT_EQ(ksm({"-c", "long.wav"}).exit_status, 0);
    const Bytes expected = read_file(work / "long.adx");
    write_file(work / "long.adx", old_output);

    StartedTool started = start_ksm({"-c", "long.wav"});
    close(started.output);
    started.output = -1;
    const ToolRun run = finish_tool(started);
    EXPECT_EQ(run.stop_signal, 0);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(read_file(work / "long.adx"), expected);
    EXPECT_EQ(work_files(), (std::vector<std::string>{"long.adx", "long.wav"}));

    // A failure behind a closed output still says so in its status.
    started = start_ksm({"-c", "long.wav"}, {.largest_file_bytes = 4096});
    close(started.output);
    started.output = -1;
    EXPECT_EQ(finish_tool(started).exit_status, 1);
    EXPECT_EQ(read_file(work / "long.adx"), expected);
}

} // namespace
