#pragma once

#include "convert/run_state.hpp"

// Checks that the input is an integer PCM RIFF WAVE file and fills format_tag, sample_rate,
// bits_per_sample, channel_count and data_bytes of the run's SoundInfo. Walks the chunks to the
// "data" chunk and leaves the input positioned at its first sample byte; data_bytes counts only
// the sample bytes the file really holds. Ends the run with its message on any fault, before
// any output exists.
void read_wave_header(RunState& run);
