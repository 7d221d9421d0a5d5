#include "support/run_tool.hpp"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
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
                              int output_pipe) {
    if (dup2(input, STDIN_FILENO) < 0 || dup2(output_pipe, STDOUT_FILENO) < 0 ||
        chdir(directory.c_str()) != 0) {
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

} // namespace

StartedTool start_tool(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& directory, ToolLimits limits) {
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
            become_tool(program, arguments, directory, limits, terminal, terminal);
        }
        return {child, main_side, main_side};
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
        become_tool(program, arguments, directory, limits, input, output_ends[1]);
    }
    close(output_ends[1]);
    if (limits.input_open) {
        close(input_ends[0]);
    }
    return {child, output_ends[0], input_ends[1]};
}

ToolRun finish_tool(StartedTool& started) {
    ToolRun run;
    if (started.output >= 0) {
        char buffer[4096];
        for (ssize_t got; (got = read(started.output, buffer, sizeof buffer)) > 0;) {
            run.output.append(buffer, static_cast<std::size_t>(got));
        }
        close(started.output);
        if (started.input == started.output) {
            started.input = -1;
        }
        started.output = -1;
    }
    int status = 0;
    waitpid(started.process, &status, 0);
    if (started.input >= 0 && started.input != started.output) {
        close(started.input);
        started.input = -1;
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
