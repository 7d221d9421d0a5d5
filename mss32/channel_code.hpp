// One channel's code within a block, and its place in the block's bytes: a 4-byte header (the
// exact first sample, the step index, a zero byte) among the channels' headers, then its nibbles
// in groups of 8 samples (4 bytes, low nibble first) interleaved with the other channels' groups.
#pragma once

#include "mss32/ima_adpcm.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t adpcm_coded_samples_per_block = adpcm_frames_per_block - 1;

// One channel's part of a block: the step index its header holds and its 64 nibbles in sample
// order. The header's sample is always the block's exact first sample.
struct ChannelBlockCode {
    std::uint8_t step_index = 0;
    std::array<std::uint8_t, adpcm_coded_samples_per_block> nibbles{};
};

// Writes channel `channel`'s header, with `first_sample`, and its nibbles into `block`, a whole
// block of `channel_count` channels.
void pack_channel_code(const ChannelBlockCode& code, std::int16_t first_sample, std::size_t channel,
                       std::size_t channel_count, std::uint8_t* block);

// Channel `channel`'s step index and nibbles, read from `block`, a whole block of `channel_count`
// channels.
ChannelBlockCode unpack_channel_code(const std::uint8_t* block, std::size_t channel,
                                     std::size_t channel_count);
