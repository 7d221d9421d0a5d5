// The encoder the compression image is built with.
#pragma once

#include "pcm.hpp"

#include <cstdint>

// Encodes all frames of `pcm` into whole IMA ADPCM blocks of 36 bytes per channel (65 frames per
// block, the last block padded by holding the last frame). Writes adpcm_block_count(frame_count) *
// 36 * channels bytes to `out`.
void encode_adpcm_blocks(const PcmView& pcm, std::uint8_t* out);
