// The tool's one way to fail: report, wait for Enter, end with status 1. The exit clean-up
// releases what the run holds, whichever way the process ends.
#pragma once

#include "cli/run_state.hpp"

// Prints the printf-style message, then the exit prompt; never returns.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints an empty line, then the exit prompt; never returns.
[[noreturn]] void fatal_error();

// Registers release_at_exit for `run` with the process's exit handlers.
void register_exit_cleanup(RunState& run);

// Unloads the codec, frees the sound data block, closes the input and removes an unfinished
// output file, in that order.
void release_at_exit();
