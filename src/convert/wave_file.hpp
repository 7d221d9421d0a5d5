// The wave header of the run's input file.
#pragma once

#include "convert/run_state.hpp"
#include "fault.hpp"

// Checks that the input is an integer PCM RIFF WAVE file and fills format_tag, sample_rate,
// bits_per_sample, channel_count and data_bytes of the run's SoundInfo. Walks the chunks to the
// "data" chunk and leaves the input positioned at its first sample byte; data_bytes counts only
// the sample bytes the file really holds. Returns the header's fault, if any.
Fault read_wave_header(RunState& run);
