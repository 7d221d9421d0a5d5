// The tool's one way to fail: report, remove an unfinished output, wait for Enter when a person
// is at the console, end with status 1. Only the front end calls it; the exit clean-up then
// releases what the run holds.
#pragma once

// Prints the printf-style message, then the exit prompt; never returns.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints an empty line, then the exit prompt; never returns.
[[noreturn]] void fatal_error();
