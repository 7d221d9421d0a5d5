#include "support/run_tool.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

void set_limit(int resource, long long bytes) {
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(resource, &limit);
}

// The terminal's main side for the test, and the path of its other side for the program.
std::pair<int, std::string> open_terminal() {
    const int main_side = posix_openpt(O_RDWR | O_NOCTTY);
    if (main_side < 0 || grantpt(main_side) != 0 || unlockpt(main_side) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    return {main_side, ptsname(main_side)};
}

// Makes the mounts in a mount namespace of this process's own, so that nothing outside sees them.
bool mount_privately(const std::vector<std::pair<std::string, std::string>>& mounts) {
    if (mounts.empty()) {
        return true;
    }
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    for (const auto& [source, target] : mounts) {
        const bool done =
            source == "tmpfs"
                ? mount("tmpfs", target.c_str(), "tmpfs", 0, nullptr) == 0
                : mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (!done) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void become_tool(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments,
                              const std::filesystem::path& directory, ToolLimits limits, int input,
                              int output_pipe, int errors) {
    if (dup2(input, STDIN_FILENO) < 0 || dup2(output_pipe, STDOUT_FILENO) < 0 ||
        dup2(errors, STDERR_FILENO) < 0 || chdir(directory.c_str()) != 0) {
        _exit(127);
    }
    set_limit(RLIMIT_CORE, 0); // a signal that dumps core leaves no file in the test's folder
    if (!mount_privately(limits.private_mounts)) {
        _exit(127);
    }
    if (limits.streams_closed) {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
    }
    for (const int number : limits.ignored_signals) {
        std::signal(number, SIG_IGN);
    }
    if (limits.largest_file_bytes >= 0) {
        set_limit(RLIMIT_FSIZE, limits.largest_file_bytes);
    }
    if (limits.address_space_bytes >= 0) {
        set_limit(RLIMIT_AS, limits.address_space_bytes);
    }
    if (limits.user_id >= 0 && setuid(static_cast<uid_t>(limits.user_id)) != 0) {
        _exit(127);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// An unnamed file for the program's standard error. Not a pipe: a process the program leaves
// behind (wine leaves its server) may hold it for long after the program has ended, and nothing
// waits for a file's end.
int open_error_file() {
    char name[] = "/tmp/ksm-test-errors-XXXXXX";
    const int file = mkostemp(name, O_CLOEXEC); // the program gets it as standard error only
    if (file < 0) {
        throw std::runtime_error("no file for standard error");
    }
    unlink(name);
    return file;
}

// Passes what the program wrote to standard error on to the test's, for the test log.
void show_errors(int file) {
    char buffer[4096];
    lseek(file, 0, SEEK_SET);
    for (ssize_t got; (got = read(file, buffer, sizeof buffer)) > 0;) {
        std::cerr.write(buffer, got);
    }
    close(file);
}

// Reads what comes through the pipe within `wait_ms` milliseconds and whatever follows it
// without waiting; false at the pipe's end.
bool read_available(int pipe, std::string& output, int wait_ms) {
    char buffer[4096];
    for (int wait = wait_ms;; wait = 0) {
        pollfd ready{pipe, POLLIN, 0};
        if (poll(&ready, 1, wait) <= 0) {
            return true;
        }
        const ssize_t got = read(pipe, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        output.append(buffer, static_cast<std::size_t>(got));
    }
}

// No program a test runs takes this long; one that does is waiting for something that never
// comes, and is stopped so that the test fails instead of hanging the suite.
constexpr auto longest_run = std::chrono::minutes(5);
// How long the output may go on after the program's end.
constexpr auto output_after_end = std::chrono::seconds(3);

} // namespace

StartedTool start_tool(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& directory, ToolLimits limits) {
    const int errors = open_error_file();
    if (limits.terminal) {
        const auto [main_side, other_side] = open_terminal();
        const pid_t child = fork();
        if (child < 0) {
            throw std::runtime_error("fork failed");
        }
        if (child == 0) {
            close(main_side);
            setsid(); // the terminal opened next becomes the program's own
            const int terminal = open(other_side.c_str(), O_RDWR);
            become_tool(program, arguments, directory, limits, terminal, terminal, errors);
        }
        return {child, main_side, main_side, errors};
    }
    int output_ends[2];
    int input_ends[2] = {-1, -1};
    if (pipe(output_ends) != 0 || (limits.input_open && pipe(input_ends) != 0)) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        close(output_ends[0]);
        const int input = limits.input_open ? input_ends[0] : open("/dev/null", O_RDONLY);
        if (limits.input_open) {
            close(input_ends[1]);
        }
        become_tool(program, arguments, directory, limits, input, output_ends[1], errors);
    }
    close(output_ends[1]);
    if (limits.input_open) {
        close(input_ends[0]);
    }
    return {child, output_ends[0], input_ends[1], errors};
}

ToolRun finish_tool(StartedTool& started) {
    ToolRun run;
    // The output ends where the pipe does. But a process the program leaves behind may hold the
    // pipe long after the program has ended (wine's server does), while another may still be
    // passing its last text on (wine's console host): after the program's end the pipe is read
    // until it ends or has been silent for a while.
    const auto start = std::chrono::steady_clock::now();
    auto last_heard = start;
    int status = 0;
    bool ended = false;
    bool reading = started.output >= 0;
    while (reading || !ended) {
        if (reading) {
            const std::size_t had = run.output.size();
            reading = read_available(started.output, run.output, 100);
            if (run.output.size() != had) {
                last_heard = std::chrono::steady_clock::now();
            }
        } else {
            usleep(10000);
        }
        const auto now = std::chrono::steady_clock::now();
        if (ended) {
            if (now - last_heard > output_after_end) {
                break;
            }
        } else if (waitpid(started.process, &status, WNOHANG) == started.process) {
            ended = true;
            last_heard = now;
        } else if (now - start > longest_run) {
            std::cerr << "The program still ran after " << longest_run.count()
                      << " minutes and was killed.\n";
            kill(started.process, SIGKILL);
            ended = waitpid(started.process, &status, 0) == started.process;
            last_heard = now;
        }
    }
    if (started.output >= 0) {
        close(started.output);
        if (started.input == started.output) {
            started.input = -1;
        }
        started.output = -1;
    }
    if (started.input >= 0) {
        close(started.input);
        started.input = -1;
    }
    if (started.errors >= 0) {
        show_errors(started.errors);
        started.errors = -1;
    }
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.stop_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

ToolRun run_tool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& directory, ToolLimits limits) {
    StartedTool started = start_tool(program, arguments, directory, limits);
    return finish_tool(started);
}

bool private_mounts_work() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(mount_privately({{"tmpfs", "/tmp"}}) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}
