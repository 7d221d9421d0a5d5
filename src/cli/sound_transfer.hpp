// The one read and the one write of each conversion, between the run's files and memory.
#pragma once

#include "cli/run_state.hpp"
#include "fault.hpp"

#include <cstddef>

// Reads the sound's data_bytes bytes from where the plan says they begin into a new data block
// for the plan's SoundInfo. Faults: out_of_memory, read_failed (also for a data size of 0).
Fault load_sound_data(RunState& run);

// Writes the bytes to the output and puts the output in place under its final name. Fault:
// write_failed, when any step fails.
Fault store_output(RunState& run, const void* bytes, std::size_t byte_count);
