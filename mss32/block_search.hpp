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

// A slot of the search is a step index and the side of the current sample a predictor lies on.
// Each slot has two places: the best path into it, and the best one whose predictor lies apart
// from the best one's.
inline constexpr std::size_t search_slot_count = 2 * (ima_step_index_max + 1);
inline constexpr std::size_t search_paths_per_slot = 2;
inline constexpr std::size_t search_place_count = search_slot_count * search_paths_per_slot;

// The paths to extend from one sample to the next: place (slot * 2, plus 1 for a second place),
// squared error so far and predictor, side by side so that the extension reads them in order.
struct SearchPaths {
    std::array<std::uint16_t, search_place_count> place;
    std::array<std::int64_t, search_place_count> error;
    std::array<std::int32_t, search_place_count> predictor;
    std::size_t count;
};

// A candidate path of one sample, before the slots choose among them. Its key holds its squared
// error above its index among the sample's candidates, so that keys order by error, differ, and
// lead back to the candidate.
struct SearchOffer {
    std::int64_t key;
    std::int32_t predictor;
    std::uint16_t link; // the place the path came from (high bits) and its last nibble
    std::uint8_t slot;
};

// At most five candidates from each path extended.
inline constexpr unsigned search_offer_index_bits = 11;
inline constexpr std::size_t search_offer_capacity = std::size_t{1} << search_offer_index_bits;
static_assert(5 * search_place_count <= search_offer_capacity);

// Working memory of one search, reused from block to block (about 100 KiB, so each thread keeps
// its own).
struct BlockSearchScratch {
    std::array<SearchPaths, 2> paths;
    std::array<SearchOffer, search_offer_capacity> offers;
    // The candidates that could fill a second place worth extending.
    std::array<std::uint16_t, search_offer_capacity> kept;
    // By slot: the keys of the candidates in its first and second place.
    std::array<std::int64_t, search_slot_count> first_key;
    std::array<std::int64_t, search_slot_count> second_key;
    // The slots reached, and those whose second place is.
    std::array<std::uint8_t, search_slot_count> live_slots;
    std::array<std::uint8_t, search_slot_count> second_slots;
    // For each coded sample and place: the link of the path in it.
    std::array<std::array<std::uint16_t, search_place_count>, adpcm_coded_samples_per_block>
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
