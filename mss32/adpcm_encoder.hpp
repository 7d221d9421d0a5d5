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

// An optional observer of the search, the encoder's long pass: called after each batch of blocks
// with how many blocks are searched of how many, from whichever thread searched the batch. It is
// for a caller that links the core and shows progress; the library's entry points set none.
using EncodeProgress = void (*)(std::size_t searched_blocks, std::size_t block_count);
void set_encode_progress(EncodeProgress observer);
