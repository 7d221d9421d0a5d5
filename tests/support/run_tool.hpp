// Runs a program as a user would from a shell, standard input at its end.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct ToolRun {
    int exit_status = -1; // -1 when the program did not exit normally
    int stop_signal = 0;  // the signal that ended it, when one did
    std::string output;   // everything it wrote to standard output
};

struct ToolLimits {
    long long largest_file_bytes = -1;  // -1: no limit; otherwise writes past it fail
    long long address_space_bytes = -1; // -1: no limit; otherwise allocations past it fail
    long long user_id = -1;             // -1: this process's user; otherwise the program's
    bool input_open = false;            // standard input an open pipe that never delivers
    bool terminal = false; // standard input and output a pseudo-terminal, as in a console window
    bool streams_closed = false; // started with standard input and output closed
    std::vector<int> ignored_signals =
        {}; // set to be ignored before the program starts, as nohup does
    // Mounts the program alone sees, in a mount namespace of its own (root only): each puts its
    // source ("tmpfs" for an empty file system) over its target.
    std::vector<std::pair<std::string, std::string>> private_mounts = {};
};

// True when this process may give a program mounts of its own (root, where the container lets
// it make mount namespaces).
bool private_mounts_work();

// Runs `program` with `arguments` (the first is what the program sees as its own name) in
// `directory`.
ToolRun run_tool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& directory, ToolLimits limits = {});

// The same, started and finished apart, so a test can act on the program while it runs.
struct StartedTool {
    pid_t process = -1;
    int output = -1; // the read end of the program's standard output (a terminal's main side)
    int input = -1;  // the write end of its standard input, when kept open (the same terminal)
    int errors = -1; // the file that holds its standard error until the test log gets it
};
StartedTool start_tool(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& directory, ToolLimits limits = {});
// Reads the rest of the output (none when `output` was closed) and waits for the program's end;
// kills a program that runs for minutes.
ToolRun finish_tool(StartedTool& started);
