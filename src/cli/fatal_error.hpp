// The tool's one way to fail: report, wait for Enter, end with status 1. Any part of the tool
// may call it; the exit clean-up then releases what the run holds.
#pragma once

// Prints the printf-style message, then the exit prompt; never returns.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints an empty line, then the exit prompt; never returns.
[[noreturn]] void fatal_error();
