// The greedy quantiser over whole blocks, as plain IMA ADPCM encoders code a stream: each block's
// header holds its exact first sample and the step index runs on from the previous block. The
// search encoder starts from this code and the benchmarks compare against it.
#pragma once

#include "mss32/channel_code.hpp"
#include "mss32/ima_adpcm.hpp"
#include "mss32/pcm.hpp"

#include <cstddef>
#include <cstdint>

// Codes blocks `first_block` up to `end_block` of `pcm` into `out` (where block `first_block`
// goes), carrying `states` (one per channel, all zero before the first block) from block to
// block.
void encode_greedy_blocks(const PcmView& pcm, std::size_t first_block, std::size_t end_block,
                          ImaChannelState* states, std::uint8_t* out);

// The greedy code of one channel's block of `samples` (65, the first exact in the header), the
// step index carried in `state` from the block before.
ChannelBlockCode greedy_channel_block(const std::int16_t* samples, ImaChannelState& state);
