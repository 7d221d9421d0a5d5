// The run's one release point: whichever way the process ends, normally or through fatal_error,
// the exit clean-up releases what the run holds.
#pragma once

#include "cli/run_state.hpp"

// Registers release_at_exit for `run` with the process's exit handlers.
void register_exit_cleanup(RunState& run);

// Closes and removes an output that was not put in place; safe to call before the exit clean-up,
// which then finds nothing left to remove.
void discard_unfinished_output();

// Unloads the codec, frees the sound data block, closes the input and removes an unfinished
// output file, in that order.
void release_at_exit();
