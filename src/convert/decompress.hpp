#pragma once

#include "convert/run_state.hpp"

// Decodes the whole headerless input into a PCM wave file, trailing silence cut. Ends the run
// with its message on any failure.
void decompress_file(RunState& run);
