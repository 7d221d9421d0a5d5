#pragma once

#include "convert/run_state.hpp"

// Headerless IMA ADPCM files carry nothing but blocks of 36 bytes per channel; the channel
// count comes from the name (".adp" and ".wad" are mono, anything else stereo) and the rate is
// always 44100. Fills every SoundInfo field but `data`. Ends the run when the file or its decoded
// wave would be too large for the codec's 32-bit sizes.
void describe_raw_adpcm(RunState& run);
