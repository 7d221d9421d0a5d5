#include "cli/fatal_error.hpp"

#include "cli/exit_cleanup.hpp"
#include "cli/messages.hpp"
#include "platform/console.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void prompt_and_exit() {
    // Nothing unfinished may stay on disk while the prompt waits, however long that is.
    discard_unfinished_output();
    std::fputs(text::exit_prompt, stdout);
    std::fflush(stdout);
    // The prompt keeps a console window open for a person to read the error. Standard input that
    // is a file or a pipe belongs to a script, whose next line one read would swallow.
    if (console_is_interactive()) {
        std::getchar();
    }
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
