// The search behind the encoder: for one channel of one block, the nibbles and the header's step
// index whose standard decoding comes closest to the samples in squared error.
//
// Its words, one per idea:
//   path       a decoder state (predictor, step index) reached after some samples, with its
//              squared error so far; each sample, paths are extended by a few nibbles each.
//   candidate  a path extended by one nibble, before the slots choose among the candidates.
//   rank       a candidate's order among its path's candidates (the nibbles tried, 0 to 4).
//   number     a candidate's path (in the order the paths are listed) times 8 plus its rank.
//   position   where a candidate is stored: by rank, then by path.
//   key        a squared error above a number: keys order by error, then by number, and differ.
//   slot       a step index and the side of the current sample a predictor lies on.
//   place      one of a slot's two: the first (the least key) and the second (the least key
//              among the candidates whose predictor lies apart from the first's).
//   link       the place a path came from and its last nibble, kept for each sample so that the
//              code is traced back from the best path at the end.
//   bound      the error to beat (the greedy code's): no path at or above it is extended.
//   share      the part of the way from the least error to the bound within which a place is
//              still extended.
//   limit      the key below which a place is extended, from the share.
//   live       a slot some candidate of the current sample has reached.
//   lane       one path of a group extended side by side in vector registers.
#pragma once

#include "mss32/channel_code.hpp"
#include "mss32/ima_adpcm.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// A slot of the search is a step index and the side of the current sample a predictor lies on.
// Each slot has two places: the best path into it, and the best one whose predictor lies apart
// from the best one's.
inline constexpr std::size_t search_slot_count = 2 * (ima_step_index_max + 1);
inline constexpr std::size_t search_paths_per_slot = 2;
inline constexpr std::size_t search_place_count = search_slot_count * search_paths_per_slot;

// The paths of a sample are listed in one run: the second places just below this index, the
// first places from it on. So the first places can be listed before it is known how many second
// places there are, and the second places chosen knowing the first places' predictors.
inline constexpr std::size_t search_first_places_at = search_slot_count;

// Paths are extended in groups of this many side by side, so the lists of paths and candidates
// leave room for a last group that starts at the last first place and is mostly empty.
inline constexpr std::size_t search_lane_count = 8;
inline constexpr std::size_t search_lane_capacity =
    (search_first_places_at + search_slot_count + 2 * search_lane_count - 2) / search_lane_count *
    search_lane_count;

// The paths to extend from one sample to the next, from `begin` to `end`: place (slot * 2, plus
// 1 for a second place), key (the squared error so far, above the path's number), predictor and
// the word of its step index (step_words), side by side so that the extension reads them in
// order. Entries outside are left over from earlier samples.
struct SearchPaths {
    std::array<std::uint16_t, search_lane_capacity> place{};
    std::array<std::int64_t, search_lane_capacity> key{};
    std::array<std::int32_t, search_lane_capacity> predictor{};
    std::array<std::uint32_t, search_lane_capacity> step_word{};
    std::size_t begin = search_first_places_at;
    std::size_t end = search_first_places_at;
};

// A path of one sample gives up to five candidates: the three nibbles usually tried, then the
// largest magnitude both ways near the clamp. A candidate's number is its path's (in the order
// the paths are listed) times 8 plus its rank among the path's candidates, so that numbers follow
// the paths and then the ranks.
inline constexpr std::size_t search_usual_rank_count = 3;
inline constexpr std::size_t search_rank_count = 5;
inline constexpr unsigned search_rank_bits = 3;
inline constexpr unsigned search_candidate_number_bits = 12;
static_assert(search_lane_capacity << search_rank_bits <= std::size_t{1}
                                                              << search_candidate_number_bits);

// The candidates of one sample, before the slots choose among them, stored by rank and then by
// path, so that one rank of a group of paths is written at once. A candidate's key holds its
// squared error above its number, so that keys order by error, differ, and lead back to it.
struct SearchCandidates {
    std::array<std::int64_t, search_rank_count * search_lane_capacity> key{};
    std::array<std::int32_t, search_rank_count * search_lane_capacity> predictor{};
    // The place the path came from (high bits) and its last nibble.
    std::array<std::int32_t, search_rank_count * search_lane_capacity> link{};
    std::array<std::int32_t, search_rank_count * search_lane_capacity> slot{};
};

// The key of a place no path has reached, and of a candidate skipped.
inline constexpr std::int64_t search_unreached = std::numeric_limits<std::int64_t>::max();

// Where a candidate's number leads in SearchCandidates.
constexpr std::size_t search_candidate_position(std::size_t number) {
    return (number & ((1U << search_rank_bits) - 1)) * search_lane_capacity +
           (number >> search_rank_bits);
}

// search_candidate_position for every number, for the passes that settle the places: one read
// where the computation takes five steps.
constexpr std::array<std::uint16_t, std::size_t{1} << search_candidate_number_bits>
build_search_candidate_positions() {
    std::array<std::uint16_t, std::size_t{1} << search_candidate_number_bits> positions{};
    for (std::size_t number = 0; number < positions.size(); ++number) {
        positions[number] = static_cast<std::uint16_t>(search_candidate_position(number));
    }
    return positions;
}

inline constexpr auto search_candidate_positions = build_search_candidate_positions();

// The ways this build can extend paths into candidates, all giving the same candidates: plain
// code for any processor (on x86-64, SSE2), AVX2 where the processor has it, the same code for
// AVX-512 (F and VL) where it has that, and WebAssembly's SIMD in the page's module.
enum class SearchInstructionSet : std::uint8_t { portable, avx2, avx512, simd128 };

// The instruction sets this build can use on this processor, the fastest last.
std::vector<SearchInstructionSet> available_search_instruction_sets();
SearchInstructionSet fastest_search_instruction_set();

constexpr std::array<std::int64_t, search_slot_count> unreached_slot_keys() {
    std::array<std::int64_t, search_slot_count> keys{};
    keys.fill(search_unreached);
    return keys;
}

// Working memory of one search, reused from block to block (about 120 KiB, so each thread keeps
// its own).
struct BlockSearchScratch {
    SearchInstructionSet instruction_set = fastest_search_instruction_set();
    std::array<SearchPaths, 2> paths;
    SearchCandidates candidates;
    // The candidates that could fill a second place worth extending, by number.
    std::array<std::uint16_t, search_rank_count * search_lane_capacity> kept;
    // By slot: the keys of the candidates in its first and second place. Unreached between
    // searches, as each search leaves them, so that no search need fill them first.
    std::array<std::int64_t, search_slot_count> first_key = unreached_slot_keys();
    std::array<std::int64_t, search_slot_count> second_key = unreached_slot_keys();
    // By slot: the first place's predictor less the near distance, where the predictors that
    // the second place passes over begin.
    std::array<std::int32_t, search_slot_count> near_floor;
    // The slots reached, and those whose second place is.
    // Each list has room for one more, which is written and then not counted.
    std::array<std::uint8_t, search_slot_count + 1> live_slots;
    std::array<std::uint8_t, search_slot_count + 1> second_slots;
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
