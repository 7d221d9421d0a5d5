// A run stopped from outside leaves nothing behind, and a reader that goes away takes no
// conversion with it.
#include "support/signals.hpp"
#include "tool/tool_fixture.hpp"

#include <chrono>
#include <csignal>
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

    const Bytes old_output = {'o', 'l', 'd'};
};

TEST_F(InterruptionTest, AStoppedConversionRemovesItsTemporaryFile) {
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        StartedTool started = start_ksm({"-c", "long.wav"});
        ASSERT_TRUE(temporary_file_appears(started)) << stop;
        kill(started.process, stop);
        const ToolRun run = finish_tool(started);
        EXPECT_EQ(run.stop_signal, stop) << "ended with the signal's own status";
        EXPECT_EQ(work_files(), (std::vector<std::string>{"long.adx", "long.wav"})) << stop;
        EXPECT_EQ(read_file(work / "long.adx"), old_output) << stop;
    }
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
