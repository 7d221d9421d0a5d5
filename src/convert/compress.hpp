#pragma once

#include "convert/run_state.hpp"

// Encodes the samples that read_wave_header found and writes the ADPCM blocks alone, with no
// header, to the output. Ends the run with its message on any failure.
void compress_file(RunState& run);
