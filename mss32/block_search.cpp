#include "block_search.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

// The search is a trellis over decoder states (predictor, step index), one sample at a time.
// Each state carries the squared error of the path that reached it and is extended by the few
// nibbles that can matter. States that land on the same step index and the same side of the
// sample compete and only the one with the smaller error stays: the step index decides how well
// the rest of the block can be followed, and keeping a path on each side of the sample leaves a
// choice of where the next quantisation lands. The header's step index is searched as part of
// the trellis: each step index of a window starts out as a state of its own.
//
// Two bounds keep the number of states small. No path may reach the error to beat, which is
// exact: errors only grow. And a state is extended only while its error stays within a share of
// the way from the best state's error to that bound, which is a heuristic: a path far behind the
// best one rarely catches up within the 64 samples of a block. The share grows along the block,
// as the way left to the bound shrinks: early on the way is most of the block's error and a small
// share of it already spans many states.

namespace {

constexpr std::int64_t largest_block_error =
    std::int64_t{adpcm_coded_samples_per_block} * 65535 * 65535;
// The share of the gap between the best state and the bound within which states are extended,
// in 256ths, after the first coded sample and after the last, and in proportion in between. Less
// loses quality quickly; more costs time for little.
constexpr std::int64_t first_extended_share_256ths = 24;
constexpr std::int64_t last_extended_share_256ths = 72;

constexpr std::int64_t extended_share_256ths(std::size_t sample) {
    return first_extended_share_256ths +
           (last_extended_share_256ths - first_extended_share_256ths) *
               static_cast<std::int64_t>(sample) /
               static_cast<std::int64_t>(adpcm_coded_samples_per_block - 1);
}

constexpr unsigned sign_bit = 8;

// What a nibble does at one step index, both parts side by side so that the extension of a state
// needs one table row.
struct NibbleEffect {
    std::int32_t difference;
    std::uint32_t next_slot_base;
};

struct NibbleTables {
    std::array<std::array<NibbleEffect, ima_nibble_count>, ima_step_index_count> effect{};
    // 4 * 65536 / step: turns a distance into a count of decoded magnitudes with a multiply.
    std::array<std::uint32_t, ima_step_index_count> magnitude_scale{};
};

constexpr NibbleTables build_nibble_tables() {
    NibbleTables tables;
    for (std::size_t index = 0; index < ima_step_index_count; ++index) {
        const std::int32_t step = ima_step_table[index];
        tables.magnitude_scale[index] = (std::uint32_t{4} << 16) / static_cast<std::uint32_t>(step);
        for (unsigned nibble = 0; nibble < ima_nibble_count; ++nibble) {
            tables.effect[index][nibble].difference = ima_nibble_difference(step, nibble);
            const int next = ima_next_step_index(static_cast<int>(index), nibble);
            tables.effect[index][nibble].next_slot_base = static_cast<std::uint32_t>(2 * next);
        }
    }
    return tables;
}

constexpr NibbleTables nibble_tables = build_nibble_tables();

// The nibbles tried from a state, by the number of decoded magnitudes (about (2m + 1) * step / 8
// for magnitude m) that lie below the distance to the next sample, 0 to 8, and by the distance's
// sign. Magnitudes 0 to 3 all lower the step index by one, so among them only the two that
// bracket the sample can win a slot: the closest one on each side. Magnitudes 4 to 7 each lead to
// a step index of their own, so the third nibble is the next one that makes the step grow, which
// lets a path get ahead of a rising signal. Where the sample lies between magnitudes 3 and 4 the
// third is 6 rather than 5: on real sound the larger jump of the step pays more often. Magnitude
// -1 stands for the smallest one the other way.
constexpr std::size_t candidate_count = 3;
using CandidateNibbles = std::array<std::uint8_t, candidate_count>;

constexpr std::array<std::array<CandidateNibbles, 2>, 9> build_candidate_nibbles() {
    constexpr std::array<std::array<int, candidate_count>, 9> magnitudes_by_count = {{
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
    std::array<std::array<CandidateNibbles, 2>, 9> candidates{};
    for (std::size_t below = 0; below < magnitudes_by_count.size(); ++below) {
        for (unsigned negative = 0; negative < 2; ++negative) {
            const unsigned sign = negative != 0 ? sign_bit : 0U;
            for (std::size_t i = 0; i < candidate_count; ++i) {
                const int magnitude = magnitudes_by_count[below][i];
                candidates[below][negative][i] = static_cast<std::uint8_t>(
                    magnitude < 0 ? sign ^ sign_bit : sign | static_cast<unsigned>(magnitude));
            }
        }
    }
    return candidates;
}

constexpr auto candidate_nibbles = build_candidate_nibbles();

// Near full scale the decoder's clamp changes which nibbles can win: the largest magnitude can
// sit on the clamp while the step grows the most, either way. So a state whose reach touches
// the clamp also tries the largest magnitude with both signs; sound that loud is rare, so this
// costs little.
constexpr unsigned largest_magnitude = 7;

// Folding a negative predictor onto -predictor - 1 makes the 16-bit range symmetric, so one
// comparison covers both ends.
bool reaches_clamp(std::int32_t predictor, std::int32_t largest_difference) {
    return (predictor ^ (predictor >> 31)) + largest_difference > ima_predictor_max;
}

// Key of a state: squared error above the slot it came from (8 bits) and its nibble (4 bits).
// Slots fit 8 bits and errors at most 38 bits, so keys stay far from overflow.
constexpr unsigned key_error_shift = 12;
constexpr unsigned key_origin_shift = 4;
static_assert(search_slot_count <= 256);

constexpr std::int64_t key_error(std::int64_t key) {
    return key >> key_error_shift;
}

// The key of a slot no path has reached. Its bit 62 is set and no reached key's is, so that bit
// alone tells a slot reached for the first time.
constexpr std::int64_t unreached = std::numeric_limits<std::int64_t>::max();
constexpr unsigned unreached_bit = 62;
static_assert(((largest_block_error + 1) << key_error_shift) >> unreached_bit == 0);

// The header's step index is searched over a window around the smallest step that covers the
// block's largest difference between neighbouring samples, mostly below it: the best one hardly
// ever lies outside, and every step index less to start from takes work off the first samples,
// where states are many.
constexpr std::size_t header_window_below = 12;
constexpr std::size_t header_window_above = 4;

void start_layer(SearchLayer& layer, const std::int16_t* samples) {
    std::int32_t largest_difference = 0;
    for (std::size_t i = 1; i < adpcm_frames_per_block; ++i) {
        largest_difference = std::max(largest_difference, std::abs(samples[i] - samples[i - 1]));
    }
    const std::size_t estimate = static_cast<std::size_t>(
        std::lower_bound(ima_step_table.begin(), ima_step_table.end() - 1, largest_difference) -
        ima_step_table.begin());
    const std::size_t first = estimate - std::min(estimate, header_window_below);
    const std::size_t last =
        std::min<std::size_t>(estimate + header_window_above, ima_step_index_max);
    for (std::size_t index = first; index <= last; ++index) {
        const std::size_t slot = 2 * index;
        layer.predictor[slot] = samples[0];
        layer.extended_slots[layer.extended_count] = static_cast<std::uint8_t>(slot);
        layer.extended_keys[layer.extended_count] = 0;
        layer.extended_predictors[layer.extended_count] = samples[0];
        ++layer.extended_count;
    }
}

// Extends the listed states of `from` by one sample into `to`, whose keys are all unreached,
// keeping the keys only; settle_layer then derives the rest. Every slot reached is listed, also by
// paths that fail the bound (keys from the bound up), which are never extended. Branch-free where
// the outcome is data-dependent: those comparisons go either way at random.
void extend_states(const SearchLayer& from, std::int32_t sample, SearchLayer& to) {
    std::size_t live_count = 0;
    std::int64_t least = unreached;
    for (std::size_t i = 0; i < from.extended_count; ++i) {
        const std::size_t slot = from.extended_slots[i];
        const std::int32_t predictor = from.extended_predictors[i];
        const std::size_t index = slot >> 1;
        const std::int32_t distance = sample - predictor;
        const auto magnitude = static_cast<std::uint32_t>(distance < 0 ? -distance : distance);
        const std::size_t below = std::min<std::uint32_t>(
            8, (magnitude * nibble_tables.magnitude_scale[index] + 32768U) >> 16);
        const auto& effects = nibble_tables.effect[index];
        const std::int64_t origin = (key_error(from.extended_keys[i]) << key_error_shift) |
                                    static_cast<std::int64_t>(slot << key_origin_shift);
        const auto extend = [&](unsigned nibble, std::int32_t decoded) {
            const std::int32_t miss = sample - decoded;
            const std::int64_t key =
                origin + ((std::int64_t{miss} * miss) << key_error_shift) + nibble;
            const std::size_t next = effects[nibble].next_slot_base + (miss >= 0 ? 1U : 0U);
            const std::int64_t held = to.key[next];
            to.live_slots[live_count] = static_cast<std::uint8_t>(next);
            live_count += static_cast<std::size_t>(held >> unreached_bit);
            to.key[next] = std::min(held, key);
            least = std::min(least, key);
        };
        const CandidateNibbles& nibbles = candidate_nibbles[below][distance < 0 ? 1U : 0U];
        // Away from the clamp no nibble reaches it, which spares every candidate the check.
        if (!reaches_clamp(predictor, effects[largest_magnitude].difference)) [[likely]] {
            extend(nibbles[0], predictor + effects[nibbles[0]].difference);
            extend(nibbles[1], predictor + effects[nibbles[1]].difference);
            extend(nibbles[2], predictor + effects[nibbles[2]].difference);
        } else {
            for (const unsigned nibble :
                 {unsigned{nibbles[0]}, unsigned{nibbles[1]}, unsigned{nibbles[2]},
                  largest_magnitude, sign_bit | largest_magnitude}) {
                extend(nibble, ima_add_clamped(predictor, effects[nibble].difference));
            }
        }
    }
    to.live_count = live_count;
    to.least_key = least;
}

// Records where each state of `to` came from, computes its predictor from its origin's, lists
// the states worth extending: those within the bound whose error stays within `share_256ths` of
// the way from the least error to the bound, and leaves every key of `to` unreached for the
// layer after next.
void settle_layer(const SearchLayer& from, SearchLayer& to, std::int64_t bound,
                  std::int64_t share_256ths,
                  std::array<std::uint16_t, search_slot_count>& came_from) {
    const std::int64_t least_error = key_error(to.least_key);
    const std::int64_t extend_up_to =
        least_error + (((key_error(bound) - least_error) * share_256ths) >> 8);
    const std::int64_t extend_below = (extend_up_to + 1) << key_error_shift;
    std::size_t extended_count = 0;
    for (std::size_t i = 0; i < to.live_count; ++i) {
        const std::uint8_t slot = to.live_slots[i];
        const std::int64_t key = to.key[slot];
        to.key[slot] = unreached;
        const auto link = static_cast<std::uint16_t>(key & 0xFFF);
        came_from[slot] = link;
        const std::size_t origin = link >> key_origin_shift;
        const std::int32_t predictor = ima_add_clamped(
            from.predictor[origin], nibble_tables.effect[origin >> 1][link & 15U].difference);
        to.predictor[slot] = predictor;
        to.extended_slots[extended_count] = slot;
        to.extended_keys[extended_count] = key;
        to.extended_predictors[extended_count] = predictor;
        extended_count += key < extend_below ? 1U : 0U;
    }
    to.extended_count = extended_count;
}

} // namespace

std::int64_t channel_block_squared_error(const std::int16_t* samples,
                                         const ChannelBlockCode& code) {
    // The standard decoding through the search's own tables, which the compiler sees whole.
    std::int32_t predictor = samples[0];
    std::size_t index = code.step_index;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < adpcm_coded_samples_per_block; ++i) {
        const NibbleEffect& effect = nibble_tables.effect[index][code.nibbles[i] & 15U];
        predictor = ima_add_clamped(predictor, effect.difference);
        index = effect.next_slot_base >> 1;
        const std::int32_t miss = samples[i + 1] - predictor;
        total += std::int64_t{miss} * miss;
    }
    return total;
}

bool search_channel_block(const std::int16_t* samples, std::int64_t error_to_beat,
                          BlockSearchScratch& scratch, ChannelBlockCode& code) {
    // Keys from here up belong to paths that do not beat the error to beat.
    const std::int64_t bound = std::min(error_to_beat, largest_block_error + 1) << key_error_shift;
    for (SearchLayer& layer : scratch.layers) {
        layer.key.fill(unreached);
        layer.extended_count = 0;
    }
    start_layer(scratch.layers[0], samples);
    for (std::size_t i = 0; i < adpcm_coded_samples_per_block; ++i) {
        const SearchLayer& from = scratch.layers[i & 1];
        SearchLayer& to = scratch.layers[(i + 1) & 1];
        extend_states(from, samples[i + 1], to);
        if (to.least_key >= bound) {
            return false;
        }
        settle_layer(from, to, bound, extended_share_256ths(i), scratch.came_from[i]);
    }
    // The state with the least key is always among those extended.
    const SearchLayer& last = scratch.layers[adpcm_coded_samples_per_block & 1];
    std::int64_t best = bound;
    std::size_t slot = 0;
    for (std::size_t i = 0; i < last.extended_count; ++i) {
        if (last.extended_keys[i] < best) {
            best = last.extended_keys[i];
            slot = last.extended_slots[i];
        }
    }
    if (best == bound) {
        return false;
    }
    for (std::size_t i = adpcm_coded_samples_per_block; i-- > 0;) {
        const std::uint16_t link = scratch.came_from[i][slot];
        code.nibbles[i] = static_cast<std::uint8_t>(link & 15U);
        slot = link >> key_origin_shift;
    }
    code.step_index = static_cast<std::uint8_t>(slot >> 1);
    return true;
}
