// The first step of each sample of the block search: every path extended into its candidates.
// The tables and the layout of keys and links that the search and the extension share, and the
// extension in plain code (path_extension.cpp) and for AVX2 and AVX-512 (path_extension_x86.cpp).
#pragma once

#include "mss32/block_search.hpp"
#include "mss32/ima_adpcm.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

inline constexpr std::int64_t search_largest_block_error =
    std::int64_t{adpcm_coded_samples_per_block} * 65535 * 65535;

// A candidate's key: its squared error above its number. A path's key is that of the candidate
// it was, its number replaced by the path's own (its place in the list times 8), so that adding
// a squared error and a rank gives its candidates' keys.
inline constexpr unsigned search_key_error_shift = search_candidate_number_bits;
inline constexpr std::int64_t search_key_number_mask =
    (std::int64_t{1} << search_key_error_shift) - 1;
// A link: the place a path came from above its last nibble.
inline constexpr unsigned search_link_origin_shift = 4;
static_assert(search_place_count <= (1U << (16 - search_link_origin_shift)));

// search_unreached's bit 62 is set and no reached key's is, so that bit alone tells a slot
// reached for the first time.
inline constexpr unsigned search_unreached_bit = 62;
static_assert(((search_largest_block_error + 1) << search_key_error_shift) >>
                  search_unreached_bit ==
              0);

inline constexpr unsigned ima_sign_bit = 8;
// Near full scale the decoder's clamp changes which nibbles can win: the largest magnitude can
// sit on the clamp while the step grows the most, either way. So a path whose reach touches
// the clamp also tries the largest magnitude with both signs; sound that loud is rare, so this
// costs little.
inline constexpr unsigned ima_largest_magnitude = 7;

// What a nibble does at one step index, in one word so that the extension needs one table read:
// the difference it adds (above the low 8 bits) and the first slot of the step index it leads to
// (the low 8 bits).
constexpr std::int32_t nibble_effect(std::size_t index, unsigned nibble) {
    const int next = ima_next_step_index(static_cast<int>(index), nibble);
    return ima_nibble_difference(ima_step_table[index], nibble) * 256 + 2 * next;
}
constexpr std::int32_t effect_difference(std::int32_t effect) {
    return effect >> 8;
}
constexpr std::size_t effect_slot_base(std::int32_t effect) {
    return static_cast<std::size_t>(effect & 255);
}

struct NibbleTables {
    // By step index * 16 + nibble.
    std::array<std::int32_t, ima_step_index_count * ima_nibble_count> effect{};
    // 4 * 65536 / step: turns a distance into a count of decoded magnitudes with a multiply.
    std::array<std::int32_t, ima_step_index_count> magnitude_scale{};
    // The difference of the largest magnitude, which tells whether a path can reach the clamp.
    std::array<std::int32_t, ima_step_index_count> largest_difference{};
};

constexpr NibbleTables build_nibble_tables() {
    NibbleTables tables;
    for (std::size_t index = 0; index < ima_step_index_count; ++index) {
        const std::int32_t step = ima_step_table[index];
        tables.magnitude_scale[index] = (std::int32_t{4} << 16) / step;
        tables.largest_difference[index] = ima_nibble_difference(step, ima_largest_magnitude);
        for (unsigned nibble = 0; nibble < ima_nibble_count; ++nibble) {
            tables.effect[index * ima_nibble_count + nibble] = nibble_effect(index, nibble);
        }
    }
    return tables;
}

inline constexpr NibbleTables nibble_tables = build_nibble_tables();

// The nibbles tried from a path, by the number of decoded magnitudes (about (2m + 1) * step / 8
// for magnitude m) that lie below the distance to the next sample, 0 to 8, and by the distance's
// sign (row below * 2 + 1 when negative), one nibble per byte. Magnitudes 0 to 3 all lower the
// step index by one, so among them only the two that bracket the sample can win a slot: the
// closest one on each side. Magnitudes 4 to 7 each lead to a step index of their own, so the third
// nibble is the next one that makes the step grow, which lets a path get ahead of a rising signal.
// Where the sample lies between magnitudes 3 and 4 the third is 6 rather than 5: on real sound the
// larger jump of the step pays more often (the table of variants in bench/README.md, "6 as third
// nibble"). Magnitude -1 stands for the smallest one the other way.
constexpr std::array<std::int32_t, 18> build_candidate_nibbles() {
    constexpr std::array<std::array<int, search_usual_rank_count>, 9> magnitudes_by_count = {{
        {-1, 0, 4},
        {0, 1, 4},
        {1, 2, 4},
        {2, 3, 4},
        {3, 4, 6},
        {4, 5, 6},
        {5, 6, 7},
        {6, 7, 5},
        {7, 6, 5},
    }};
    std::array<std::int32_t, 18> rows{};
    for (std::size_t below = 0; below < magnitudes_by_count.size(); ++below) {
        for (unsigned negative = 0; negative < 2; ++negative) {
            const unsigned sign = negative != 0 ? ima_sign_bit : 0U;
            unsigned row = 0;
            for (std::size_t rank = 0; rank < search_usual_rank_count; ++rank) {
                const int magnitude = magnitudes_by_count[below][rank];
                const unsigned nibble =
                    magnitude < 0 ? sign ^ ima_sign_bit : sign | static_cast<unsigned>(magnitude);
                row |= nibble << (8 * rank);
            }
            rows[2 * below + negative] = static_cast<std::int32_t>(row);
        }
    }
    return rows;
}

inline constexpr std::array<std::int32_t, 18> candidate_nibbles = build_candidate_nibbles();

// The rows for a negative distance are those for a positive one with the sign bit of each nibble
// flipped, which spares the vector extensions a second table.
inline constexpr std::int32_t candidate_sign_bits = ima_sign_bit * 0x010101;
constexpr bool negative_rows_flip_signs() {
    for (std::size_t below = 0; below <= 8; ++below) {
        if (candidate_nibbles[2 * below + 1] !=
            (candidate_nibbles[2 * below] ^ candidate_sign_bits)) {
            return false;
        }
    }
    return true;
}
static_assert(negative_rows_flip_signs());

// What a path needs of its step index, in one word that each path carries with it
// (SearchPaths::step_word), so that the vector extensions read the words of a group of paths
// with one load rather than a table read per path: the magnitude scale (low 16 bits) and the
// step (high 16 bits), from which the lanes compute every nibble's difference and next step
// index as the decoder does.
constexpr std::array<std::uint32_t, ima_step_index_count> build_step_words() {
    std::array<std::uint32_t, ima_step_index_count> words{};
    for (std::size_t index = 0; index < ima_step_index_count; ++index) {
        words[index] = static_cast<std::uint32_t>(nibble_tables.magnitude_scale[index]) |
                       static_cast<std::uint32_t>(ima_step_table[index]) << 16;
    }
    return words;
}

inline constexpr auto step_words = build_step_words();
static_assert(std::all_of(nibble_tables.magnitude_scale.begin(),
                          nibble_tables.magnitude_scale.end(),
                          [](std::int32_t scale) { return scale >= 0 && scale < 65536; }));
static_assert(std::all_of(ima_step_table.begin(), ima_step_table.end(),
                          [](auto step) { return step >= 0 && step < 65536; }));

// The decoder's arithmetic over lanes of paths, for the vector extensions: `Lanes` is a vector of
// 32-bit integers of the compiler's vector extension, of any width. Always inlined into the
// extension. On x86 the lanes are AVX2 registers, and a function that passes them must be
// compiled for AVX2 as its callers are, or for a set that includes it (Clang refuses a call that
// mixes the two).
#if defined(__x86_64__) || defined(__i386__)
#define KSM_LANE_FUNCTION gnu::always_inline, gnu::target("avx2")
#else
#define KSM_LANE_FUNCTION gnu::always_inline
#endif

template <typename Lanes> struct StepLanes {
    Lanes step;
    Lanes half;
    Lanes quarter;
    Lanes eighth;
};

template <typename Lanes> [[KSM_LANE_FUNCTION]] inline StepLanes<Lanes> step_lanes(Lanes step) {
    return {step, step >> 1, step >> 2, step >> 3};
}

// All ones in the lanes whose bit `bit` of `value` is set, else zero.
template <typename Lanes> [[KSM_LANE_FUNCTION]] inline Lanes bit_set(Lanes value, int bit) {
    return (value << (31 - bit)) >> 31;
}

// ima_nibble_difference of the largest magnitude, which tells whether a path can reach the clamp
// (the test of every instruction set holds these shifts and adds to the tables).
template <typename Lanes>
[[KSM_LANE_FUNCTION]] inline Lanes largest_difference_lanes(const StepLanes<Lanes>& steps) {
    return steps.step + steps.half + steps.quarter + steps.eighth;
}

// A nibble's bits as lanes of masks, all ones where the bit is set: its magnitude's three and its
// sign.
template <typename Lanes> struct NibbleBits {
    Lanes magnitude_4;
    Lanes magnitude_2;
    Lanes magnitude_1;
    Lanes negative;
};

template <typename Lanes> [[KSM_LANE_FUNCTION]] inline NibbleBits<Lanes> nibble_bits(Lanes nibble) {
    return {bit_set(nibble, 2), bit_set(nibble, 1), bit_set(nibble, 0), bit_set(nibble, 3)};
}

// The predictor after the nibble of `bits` (ima_nibble_difference's shifts and adds, not clamped:
// the extensions leave paths near the clamp to the plain code).
template <typename Lanes>
[[KSM_LANE_FUNCTION]] inline Lanes decoded_lanes(Lanes predictor, const StepLanes<Lanes>& steps,
                                                 const NibbleBits<Lanes>& bits) {
    const Lanes magnitude_difference = steps.eighth + (steps.step & bits.magnitude_4) +
                                       (steps.half & bits.magnitude_2) +
                                       (steps.quarter & bits.magnitude_1);
    return predictor + ((magnitude_difference ^ bits.negative) - bits.negative);
}

// 1 when `key` lies below `limit`, else 0. Keys are never negative, so the comparison is made
// unsigned, whose carry x86 adds to a count in one instruction.
constexpr std::size_t below_limit(std::int64_t key, std::int64_t limit) {
    return static_cast<std::uint64_t>(key) < static_cast<std::uint64_t>(limit) ? 1U : 0U;
}

// The keys below which first and second places are extended: within a share of the way from the
// least error among the candidates to the bound, and half that share for second places.
struct ExtensionLimits {
    std::int64_t first;
    std::int64_t second;
};

// The key below which a path is extended: within `share_256ths` of the way from the least error
// to the bound.
constexpr std::int64_t extension_limit(std::int64_t least_key, std::int64_t bound,
                                       std::int64_t share_256ths) {
    const std::int64_t least_error = least_key >> search_key_error_shift;
    const std::int64_t gap = (bound >> search_key_error_shift) - least_error;
    return (least_error + ((gap * share_256ths) >> 8) + 1) << search_key_error_shift;
}

// `share_256ths` is the first places' share; second places get `second_share_256ths` of it.
constexpr ExtensionLimits extension_limits(std::int64_t least_key, std::int64_t bound,
                                           std::int64_t share_256ths,
                                           std::int64_t second_share_256ths) {
    return {extension_limit(least_key, bound, share_256ths),
            extension_limit(least_key, bound, (share_256ths * second_share_256ths) >> 8)};
}

// What the search asks of the extension of one sample: the bound, the shares, the sample.
struct ExtensionRequest {
    std::int32_t sample;
    std::int64_t bound;
    std::int64_t share_256ths;
    std::int64_t second_share_256ths;
};

// What extending the paths of one sample leaves for the slots to settle.
struct Extension {
    std::size_t live_count; // slots reached, listed in scratch.live_slots
    std::size_t kept_count; // candidates below the second limit, in scratch.kept by position
    std::int64_t least_key;
    ExtensionLimits limits;
};

// 1 when a place that held `held` and now holds `kept` (the lesser of `held` and a candidate's
// key) was reached for the first time, else 0.
constexpr std::size_t reached_first(std::int64_t held, std::int64_t kept) {
    return static_cast<std::size_t>((held ^ kept) >> search_unreached_bit);
}

// Sets a slot's first place to the candidate of `key` if that one comes first; lists the slot in
// scratch.live_slots when it is reached for the first time. A candidate skipped has the key
// of no path, which leaves everything as it was. With `key_reached` (no candidate entered is a
// skipped one) the slot is reached for the first time exactly when it held the key of no path.
template <bool key_reached>
void enter_first_place(BlockSearchScratch& scratch, std::int64_t key, std::size_t slot,
                       std::size_t& live_count) {
    const std::int64_t held = scratch.first_key[slot];
    const std::int64_t kept = std::min(held, key);
    scratch.live_slots[live_count] = static_cast<std::uint8_t>(slot);
    live_count += key_reached ? static_cast<std::size_t>(held >> search_unreached_bit)
                              : reached_first(held, kept);
    scratch.first_key[slot] = kept;
}

// Lists in scratch.kept, by position and in the order of their numbers, the candidates of paths
// `begin` to `end` that could fill a second place worth extending: those below the second limit.
// With `enter_first_places`, also enters every candidate into its slot's first place, in that
// order, which decides between equal errors (for the vector extensions, which write every
// candidate before they settle any). The count of ranks is a constant, so that the loop over them
// unrolls.
template <std::size_t rank_count, bool enter_first_places>
void keep_candidates(BlockSearchScratch& scratch, std::size_t begin, std::size_t end,
                     std::int64_t second_limit, std::size_t& live_count, std::size_t& kept_count) {
    const SearchCandidates& candidates = scratch.candidates;
    // Counted in locals: the compiler for WebAssembly kept the counts behind the references in
    // memory, as it could not tell them from the bytes of the lists written beside them.
    std::size_t live = live_count;
    std::size_t kept = kept_count;
    for (std::size_t path = begin; path < end; ++path) {
        for (std::size_t rank = 0; rank < rank_count; ++rank) {
            const std::size_t position = rank * search_lane_capacity + path;
            const std::int64_t key = candidates.key[position];
            if constexpr (enter_first_places) {
                // Only the clamp's ranks, read when some path reaches it, include skipped ones.
                constexpr bool key_reached = rank_count < search_rank_count;
                enter_first_place<key_reached>(
                    scratch, key, static_cast<std::size_t>(candidates.slot[position]), live);
            }
            scratch.kept[kept] = static_cast<std::uint16_t>(position);
            kept += below_limit(key, second_limit);
        }
    }
    live_count = live;
    kept_count = kept;
}

// keep_candidates over every path of `paths`. Away from the clamp, second places (listed first)
// try two nibbles and first places three, so the ranks skipped, which have the key of no path,
// need not be read.
template <bool enter_first_places>
void keep_candidates_of_paths(BlockSearchScratch& scratch, const SearchPaths& paths,
                              bool any_near_clamp, std::int64_t second_limit,
                              std::size_t& live_count, std::size_t& kept_count) {
    if (any_near_clamp) {
        keep_candidates<search_rank_count, enter_first_places>(
            scratch, paths.begin, paths.end, second_limit, live_count, kept_count);
    } else {
        keep_candidates<search_usual_rank_count - 1, enter_first_places>(
            scratch, paths.begin, search_first_places_at, second_limit, live_count, kept_count);
        keep_candidates<search_usual_rank_count, enter_first_places>(
            scratch, search_first_places_at, paths.end, second_limit, live_count, kept_count);
    }
}

// Writes every candidate of path `path`, whose reach touches the clamp: the usual ones (nibbles in
// the bytes of `nibble_row`) and the largest magnitude both ways, each decoded with the clamp.
// Such paths are rare. Returns the least key written; settles nothing.
std::int64_t candidates_near_clamp(const SearchPaths& paths, std::size_t path, std::int32_t sample,
                                   std::int32_t nibble_row, SearchCandidates& candidates);

// Whether a path's reach touches the clamp. Folding a negative predictor onto -predictor - 1
// makes the 16-bit range symmetric, so one comparison covers both ends.
inline bool reaches_clamp(std::int32_t predictor, std::size_t index) {
    return (predictor ^ (predictor >> 31)) + nibble_tables.largest_difference[index] >
           ima_predictor_max;
}

// For a vector extension's group of paths from `first`, some of them near the clamp (the lanes of
// `near_clamp` that are set): writes their candidates in plain code, over the ones the lanes
// wrote. The lanes write only the usual ranks, so the first such group of a sample gives every
// path's candidates of the clamp's ranks the key of no path, as they are read from then on.
template <std::size_t lane_count, typename Lanes>
[[KSM_LANE_FUNCTION]] inline void
extend_near_clamp_lanes(const SearchPaths& paths, std::size_t first, Lanes near_clamp,
                        Lanes nibble_rows, std::int32_t sample, SearchCandidates& candidates,
                        std::int64_t& least, bool& any_near_clamp) {
    if (!any_near_clamp) {
        for (std::size_t rank = search_usual_rank_count; rank < search_rank_count; ++rank) {
            std::fill(candidates.key.begin() +
                          static_cast<std::ptrdiff_t>(rank * search_lane_capacity + paths.begin),
                      candidates.key.begin() +
                          static_cast<std::ptrdiff_t>(rank * search_lane_capacity + paths.end),
                      search_unreached);
        }
        any_near_clamp = true;
    }
    for (std::size_t path = 0; path < lane_count; ++path) {
        if (near_clamp[path] != 0) {
            least = std::min(least, candidates_near_clamp(paths, first + path, sample,
                                                          nibble_rows[path], candidates));
        }
    }
}

// What a vector extension ends with, once every candidate is written and their least key known:
// the limits, and the candidates entered into the first places and kept for second places.
inline Extension vector_extension_result(const SearchPaths& paths, const ExtensionRequest& request,
                                         BlockSearchScratch& scratch, bool any_near_clamp,
                                         std::int64_t least) {
    const ExtensionLimits limits =
        extension_limits(least, request.bound, request.share_256ths, request.second_share_256ths);
    std::size_t live_count = 0;
    std::size_t kept_count = 0;
    keep_candidates_of_paths<true>(scratch, paths, any_near_clamp, limits.second, live_count,
                                   kept_count);
    return {live_count, kept_count, least, limits};
}

// Extends every path of `paths` by one sample into candidates, settles the first places on the
// way (a minimum of keys per slot) and keeps the candidates for second places. The candidates
// skipped (the third rank of a second place, the last two ranks of a path away from the clamp)
// get the key of no path; the vector extensions give it to the last two ranks only when some path
// of the sample is near the clamp, the only time they are read.
Extension extend_paths_portable(const SearchPaths& paths, const ExtensionRequest& request,
                                BlockSearchScratch& scratch);
Extension extend_paths(SearchInstructionSet instruction_set, const SearchPaths& paths,
                       const ExtensionRequest& request, BlockSearchScratch& scratch);
