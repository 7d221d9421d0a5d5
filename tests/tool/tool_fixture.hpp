// Runs the built ksm in a temporary directory, as a user would, standard input at its end.
#pragma once

#include "support/peers.hpp"
#include "support/run_tool.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

inline const std::string banner =
    "Korvane Sound Manager v1.01 - game sound converter by the Korvane developers\n\n";
inline const std::string prompt = "Press Enter to exit...";

// The name of the temporary file a run is writing in `directory`; empty when there is none.
inline std::string temporary_name_in(const std::filesystem::path& directory) {
    for (const std::string& name : directory_listing(directory)) {
        if (name.starts_with("~ksm")) {
            return name;
        }
    }
    return {};
}

// Waits until the started run has made its temporary file in `directory`; false when it ended
// first.
inline bool temporary_file_appears(const StartedTool& started,
                                   const std::filesystem::path& directory) {
    while (temporary_name_in(directory).empty()) {
        siginfo_t ended = {};
        if (waitid(P_PID, static_cast<id_t>(started.process), &ended,
                   WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ToolTest : public testing::Test {
  protected:
    // ksm with its own codec library, in the build directory.
    ToolRun ksm(const std::vector<std::string>& arguments, ToolLimits limits = {}) const {
        return run_in_work(KSM_TOOL, arguments, limits);
    }

    // A copy of ksm in its own directory beside `library` (none when empty).
    std::filesystem::path install_tool(const std::filesystem::path& library) const {
        const std::filesystem::path bin = root / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(KSM_TOOL, bin / "ksm",
                                   std::filesystem::copy_options::overwrite_existing);
        if (!library.empty()) {
            std::filesystem::copy_file(library, bin / "mss32.dll",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return bin / "ksm";
    }

    ToolRun run_in_work(const std::filesystem::path& program, std::vector<std::string> arguments,
                        ToolLimits limits = {}) const {
        arguments.insert(arguments.begin(), "ksm");
        return run_tool(program, arguments, work, limits);
    }

    std::vector<std::string> work_files() const { return directory_listing(work); }

    ScratchDirectory scratch;
    std::filesystem::path root = scratch.path;
    std::filesystem::path work = [this] {
        std::filesystem::create_directory(root / "work");
        return root / "work";
    }();
};

// What the tool prints when it is given too few arguments, under the program name `name`.
inline std::string usage_text(const std::string& name) {
    return banner + "Use: " + name +
           " [mode] [sound file]\n"
           "Mode can be:\n"
           "  -c - compress uncompressed PCM wave file\n"
           "  -d - decompress encoded sound file into PCM wave file\n"
           "\n"
           "Tip: To process sound files in group, defined by mask, use FOR\n"
           "command in command line as shown in the following example:\n"
           "\tfor %i in (*.adx) do " +
           name + " -d %i\n\n" + prompt;
}

// What a failing run prints after the banner: its message, then the prompt.
inline std::string failure_text(const std::string& message) {
    return banner + message + prompt;
}

// A run that failed: status 1 after exactly `output`.
inline testing::AssertionResult failed_with_output(const ToolRun& run, const std::string& output) {
    if (run.exit_status == 1 && run.output == output) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "status " << run.exit_status << ", output\n"
                                       << run.output << "\nwhere status 1 and this were expected\n"
                                       << output;
}

// A run that failed before doing anything: the banner, `message`, the prompt, status 1.
inline testing::AssertionResult failed_with(const ToolRun& run, const std::string& message) {
    return failed_with_output(run, failure_text(message));
}
