#pragma once

#include "cli/run_state.hpp"

#include <cstdint>

// Headerless IMA ADPCM files carry nothing but blocks of 36 bytes per channel; the channel
// count comes from the name (".adp" and ".wad" are mono, anything else stereo) and the rate is
// always 44100. Fills every SoundInfo field but `data`. Ends the run when the file or its decoded
// wave would be too large for the codec's 32-bit sizes.
void describe_raw_adpcm(RunState& run);

// The length of the PCM wave file (44-byte header, 16-bit samples) that `adpcm_bytes` bytes of
// blocks decode to: whole blocks give 65 frames, a final partial one its header sample and 8
// frames per whole 4-byte group of each channel.
std::uint64_t decoded_wave_bytes(std::uint64_t adpcm_bytes, std::uint32_t channel_count);
