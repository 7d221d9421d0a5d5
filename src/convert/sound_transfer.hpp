// The one read and the one write of each conversion.
#pragma once

#include "convert/run_state.hpp"
#include "fault.hpp"

#include <cstddef>

// Reads data_bytes bytes from the input's current position into a new data block for the
// SoundInfo. Faults: out_of_memory, read_failed (also for a data size of 0).
Fault load_sound_data(RunState& run);

// Writes the bytes to the output and puts the output in place under its final name. Faults:
// write_failed, when the disk, a quota or a file-size limit ran out; cannot_write, when any other
// step fails.
Fault store_output(RunState& run, const void* bytes, std::size_t byte_count);
