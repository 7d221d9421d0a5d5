// The search behind the encoder: for one channel of one block, the nibbles and the header's step
// index whose standard decoding comes closest to the samples in squared error.
#pragma once

#include "ima_adpcm.hpp"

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

// A decoder state the search keeps is identified by its step index and by the side of the
// current sample its predictor lies on, so each step index holds one state above and one below.
inline constexpr std::size_t search_slot_count = 2 * (ima_step_index_max + 1);

// The states alive after one sample. A state's squared error, the slot it came from and its
// last nibble are packed into one ordered key, so keeping the better of two states is a minimum.
struct SearchLayer {
    std::array<std::int64_t, search_slot_count> key;
    std::array<std::int32_t, search_slot_count> predictor;
    std::array<std::uint8_t, search_slot_count> live_slots;
    std::size_t live_count;
    std::int64_t least_key;
    // The live slots worth extending to the next sample, with their keys and predictors side by
    // side, so the extension reads them in order and the keys by slot can be cleared as they
    // are settled.
    std::array<std::uint8_t, search_slot_count> extended_slots;
    std::array<std::int64_t, search_slot_count> extended_keys;
    std::array<std::int32_t, search_slot_count> extended_predictors;
    std::size_t extended_count;
};

// Working memory of one search, reused from block to block (about 32 KiB, so each thread keeps
// its own on its stack).
struct BlockSearchScratch {
    std::array<SearchLayer, 2> layers;
    // For each coded sample and slot: the slot the state came from (high bits) and its nibble.
    std::array<std::array<std::uint16_t, search_slot_count>, adpcm_coded_samples_per_block>
        came_from;
};

// Squared error of the standard decoding of `code`, started at samples[0], against samples[1]
// to samples[64].
std::int64_t channel_block_squared_error(const std::int16_t* samples, const ChannelBlockCode& code);

// Looks for a code of `samples` (65: the header sample, then the coded ones) whose squared error
// is below `error_to_beat`, typically that of the greedy code. Returns true and sets `code` to
// the best one found; returns false and leaves `code` alone when none was found.
bool search_channel_block(const std::int16_t* samples, std::int64_t error_to_beat,
                          BlockSearchScratch& scratch, ChannelBlockCode& code);
