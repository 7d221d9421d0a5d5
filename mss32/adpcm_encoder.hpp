// The encoder the compression image is built with.
#pragma once

#include "mss32/pcm.hpp"

#include <cstddef>
#include <cstdint>

// Encodes all frames of `pcm` into whole IMA ADPCM blocks of 36 bytes per channel (65 frames per
// block, the last block padded by holding the last frame). Writes adpcm_block_count(frame_count) *
// 36 * channels bytes to `out`. Searches on up to `thread_count` threads (0 counts as 1); the
// bytes are the same for any count.
void encode_adpcm_blocks(const PcmView& pcm, std::uint8_t* out, std::size_t thread_count);
