// The exit prompt waits for Enter only where a person sits at a terminal: standard input that is
// a file or a pipe belongs to a script, and the prompt must not eat its next line.
#include "support/signals.hpp"
#include "tool/tool_fixture.hpp"

#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class PromptTest : public ToolTest {
  protected:
    void SetUp() override {
        WaveLayout layout;
        layout.samples = pcm16_bytes(noise_frames(44100, 1, 8000, 3));
        write_file(work / "good.wav", make_wave(layout));
        write_file(work / "old.adp", old_output);
    }

    // Reads what the program shows until the prompt stands on screen.
    static std::string read_until_prompt(int output) {
        std::string shown;
        char buffer[256];
        for (ssize_t got;
             !shown.ends_with(prompt) && (got = read(output, buffer, sizeof buffer)) > 0;) {
            shown.append(buffer, static_cast<std::size_t>(got));
        }
        return shown;
    }

    // True when the program is still running after a moment, as it is while it waits.
    static bool still_waiting(const StartedTool& started) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        siginfo_t ended = {};
        return waitid(P_PID, static_cast<id_t>(started.process), &ended,
                      WEXITED | WNOHANG | WNOWAIT) == 0 &&
               ended.si_pid == 0;
    }

    // Waits up to a minute for the program to end on its own; kills it otherwise.
    static bool ends_on_its_own(StartedTool& started) {
        for (int tenth = 0; tenth < 600; ++tenth) {
            siginfo_t ended = {};
            if (waitid(P_PID, static_cast<id_t>(started.process), &ended,
                       WEXITED | WNOHANG | WNOWAIT) == 0 &&
                ended.si_pid != 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(started.process, SIGKILL);
        return false;
    }

    StartedTool start_ksm(const std::vector<std::string>& arguments, ToolLimits limits) {
        std::vector<std::string> argv = arguments;
        argv.insert(argv.begin(), "ksm");
        return start_tool(KSM_TOOL, argv, work, limits);
    }

    // Runs a shell script in the work directory with the tool as "$KSM".
    ToolRun shell(const std::string& script) const {
        return run_tool("/bin/sh", {"sh", "-c", "KSM='" KSM_TOOL "'; " + script}, work);
    }

    const Bytes old_output = {'o', 'l', 'd'};
};

TEST_F(PromptTest, AtATerminalTheFailureWaitsForEnterWithNothingLeftBehind) {
    StartedTool started = start_ksm({"-d", "missing.adx"}, {.terminal = true});
    EXPECT_TRUE(read_until_prompt(started.output).ends_with("reading\r\n" + prompt));
    ASSERT_TRUE(still_waiting(started));
    ASSERT_EQ(write(started.input, "\n", 1), 1);
    EXPECT_EQ(finish_tool(started).exit_status, 1);

    // A write that fails: the temporary file is gone before the prompt, and Ctrl-C while the
    // prompt waits leaves the old output as it was.
    started = start_ksm({"-c", "good.wav"}, {.largest_file_bytes = 4096, .terminal = true});
    fs::rename(work / "old.adp", work / "good.adp");
    EXPECT_TRUE(read_until_prompt(started.output).ends_with("Disk full?\r\n" + prompt));
    ASSERT_TRUE(still_waiting(started));
    EXPECT_EQ(work_files(), (std::vector<std::string>{"good.adp", "good.wav"}));
    kill(started.process, SIGINT);
    EXPECT_EQ(finish_tool(started).stop_signal, SIGINT);
    EXPECT_EQ(read_file(work / "good.adp"), old_output);
}

TEST_F(PromptTest, APipeThatStaysOpenIsNotWaitedFor) {
    StartedTool started = start_ksm({"-d", "missing.adx"}, {.input_open = true});
    ASSERT_TRUE(ends_on_its_own(started)) << "waited for a line the pipe never delivers";
    const ToolRun run = finish_tool(started);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, failure_text("Error: File missing.adx cannot be opened for reading\n"));
}

TEST_F(PromptTest, BatchLoopsReadingNamesFromStandardInputLoseNoName) {
    for (const char* name : {"a", "c", "d"}) {
        fs::copy_file(work / "good.wav", work / (std::string(name) + ".wav"));
    }
    write_file(work / "b.wav", {'n', 'o', 't', ' ', 'w', 'a', 'v', 'e'});
    std::ofstream(work / "list.txt") << "a.wav\nb.wav\nc.wav\nd.wav\n";
    const std::string convert_each = "while read -r f; do \"$KSM\" -c \"$f\" >/dev/null && echo "
                                     "\"ok $f\" || echo \"failed $f\"; "
                                     "done";
    for (const std::string& loop :
         {convert_each + " <list.txt", "cat list.txt | " + convert_each}) {
        SCOPED_TRACE(loop);
        const ToolRun run = shell(loop);
        EXPECT_EQ(run.output, "ok a.wav\nfailed b.wav\nok c.wav\nok d.wav\n");
        for (const char* name : {"a.adp", "c.adp", "d.adp"}) {
            EXPECT_TRUE(fs::exists(work / name)) << name;
            fs::remove(work / name);
        }
    }
}

} // namespace
