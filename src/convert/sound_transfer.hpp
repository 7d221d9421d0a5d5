// The one read and the one write of each conversion.
#pragma once

#include "convert/run_state.hpp"

#include <cstddef>

// Reads data_bytes bytes from the input's current position into a new data block for the
// SoundInfo; ends the run when memory runs out or the bytes cannot all be read.
void load_sound_data(RunState& run);

// Writes the bytes to the output and puts the output in place under its final name; ends the run
// with the write-failure message when any step fails.
void store_output(RunState& run, const void* bytes, std::size_t byte_count);
