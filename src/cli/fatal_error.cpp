#include "cli/fatal_error.hpp"

#include "cli/messages.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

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
