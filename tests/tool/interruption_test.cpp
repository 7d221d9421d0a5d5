// A run stopped from outside leaves nothing behind, and a reader that goes away takes no
// conversion with it.
#include "support/signals.hpp"
#include "tool/tool_fixture.hpp"

#include <chrono>
#include <csignal>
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

    // Waits until the run has made its temporary file; false when it ended first.
    bool temporary_file_appears(const StartedTool& started) const {
        for (;;) {
            for (const std::string& name : work_files()) {
                if (name.starts_with("~ksm")) {
                    return true;
                }
            }
            siginfo_t ended = {};
            if (waitid(P_PID, static_cast<id_t>(started.process), &ended,
                       WEXITED | WNOHANG | WNOWAIT) != 0 ||
                ended.si_pid != 0) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    StartedTool start_ksm(const std::vector<std::string>& arguments, ToolLimits limits = {}) {
        std::vector<std::string> argv = arguments;
        argv.insert(argv.begin(), "ksm");
        return start_tool(KSM_TOOL, argv, work, limits);
    }

    std::string temporary_name() const {
        for (const std::string& name : work_files()) {
            if (name.starts_with("~ksm")) {
                return name;
            }
        }
        return {};
    }

    const Bytes old_output = {'o', 'l', 'd'};
};

TEST_F(InterruptionTest, AStoppedConversionRemovesItsTemporaryFile) {
    for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                           SIGVTALRM, SIGRTMIN + 3}) {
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

// SIGKILL cannot be handled: the killed run's temporary file stays until the next run in the
// folder, which removes it as no live run holds it. One that a live run holds stays.
TEST_F(InterruptionTest, AKilledRunsTemporaryFileGoesWithTheNextRun) {
    StartedTool started = start_ksm({"-c", "long.wav"});
    ASSERT_TRUE(temporary_file_appears(started));
    kill(started.process, SIGKILL);
    finish_tool(started);
    const std::string left = temporary_name();
    ASSERT_FALSE(left.empty());
    const fs::path held = work / "~ksm0123456789ab.tmp";
    write_file(held, {1});
    const int holder = open(held.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    // A file just made may not be locked yet by its maker: only older ones count as left over.
    const auto written_before = fs::file_time_type::clock::now() - std::chrono::seconds(10);
    fs::last_write_time(work / left, written_before);
    fs::last_write_time(held, written_before);

    WaveLayout short_sound;
    short_sound.samples = Bytes(400, 1);
    write_file(work / "short.wav", make_wave(short_sound));
    ASSERT_EQ(ksm({"-c", "short.wav"}).exit_status, 0);
    EXPECT_FALSE(fs::exists(work / left));
    EXPECT_TRUE(fs::exists(held));
    close(holder);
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
