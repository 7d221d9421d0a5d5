#include "cli/fatal_error.hpp"

#include "cli/messages.hpp"

#include <cstdarg>
#include <cstdlib>

namespace {

RunState* registered_run = nullptr;

[[noreturn]] void prompt_and_exit() {
    std::fputs(text::kExitPrompt, stdout);
    std::fflush(stdout);
    std::getchar(); // returns at once at the end of input
    std::exit(1);
}

} // namespace

void fatal_error(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    prompt_and_exit();
}

void fatal_error() {
    std::fputs("\n", stdout);
    prompt_and_exit();
}

void register_exit_cleanup(RunState& run) {
    registered_run = &run;
    std::atexit(release_at_exit);
}

void release_at_exit() {
    RunState& run = *registered_run;
    unbind_codec(run.codec);
    std::free(const_cast<void*>(run.sound.data));
    run.sound.data = nullptr;
    if (run.input != nullptr) {
        std::fclose(run.input);
        run.input = nullptr;
    }
    discard_safe_output(run.output);
}
