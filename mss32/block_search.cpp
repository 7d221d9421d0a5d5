#include "block_search.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

// The search is a trellis over decoder states (predictor, step index), one sample at a time.
// Each path carries its squared error and is extended by the few nibbles that can matter. Paths
// that land on the same step index and the same side of the sample share a slot: the step index
// decides how well the rest of the block can be followed, and keeping paths on each side of the
// sample leaves a choice of where the next quantisation lands. A slot keeps two paths: the best
// one, and the best of the others whose predictor lies farther than step / 64 from the best
// one's. Paths closer than that behave alike for the rest of the block, so the second place goes
// to a path that differs; it is worth about as much as two more paths of the same kind would be.
// The header's step index is searched as part of the trellis: each step index of a window starts
// out as a path of its own.
//
// Two bounds keep the number of paths small. No path may reach the error to beat, which is exact:
// errors only grow. And a path is extended only while its error stays within a share of the way
// from the best path's error to that bound, which is a heuristic: a path far behind the best one
// rarely catches up within the 64 samples of a block. The share grows along the block, as the way
// left to the bound shrinks: early on the way is most of the block's error and a small share of it
// already spans many paths. Second places get half the share, and try only the two nibbles that
// bracket the sample: they add the most where they are close to the best.
//
// Each sample is searched in two steps. All paths are first extended into candidates, written
// side by side; the paths do not depend on one another there, so the processor overlaps their
// long chains of dependent steps. Then the slots choose among the candidates, in passes that read
// and write one key per slot and are free of data-dependent branches, whose outcomes would be
// random to the processor.

namespace {

constexpr std::int64_t largest_block_error =
    std::int64_t{adpcm_coded_samples_per_block} * 65535 * 65535;
// The share of the gap between the best path and the bound within which first places are
// extended, in 256ths, after the first coded sample and after the last, and in proportion in
// between; second places get half of it. Less loses quality quickly; more costs time for little.
constexpr std::int64_t first_extended_share_256ths = 28;
constexpr std::int64_t last_extended_share_256ths = 72;
constexpr std::int64_t second_share_256ths = 128;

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

// A candidate's key: its squared error above its index among the candidates of the sample.
constexpr unsigned key_error_shift = search_offer_index_bits;
constexpr std::int64_t key_index_mask = (std::int64_t{1} << key_error_shift) - 1;
// A link: the place a path came from above its last nibble.
constexpr unsigned link_origin_shift = 4;
static_assert(search_place_count <= (1U << (16 - link_origin_shift)));

// The key of a place no path has reached. Its bit 62 is set and no reached key's is, so that bit
// alone tells a slot reached for the first time.
constexpr std::int64_t unreached = std::numeric_limits<std::int64_t>::max();
constexpr unsigned unreached_bit = 62;
static_assert(((largest_block_error + 1) << key_error_shift) >> unreached_bit == 0);

// By step index: how close a predictor lies to the first place's for the second place to pass it
// over (step / 64).
constexpr std::array<std::int32_t, ima_step_index_count> build_near_distances() {
    std::array<std::int32_t, ima_step_index_count> distances{};
    for (std::size_t index = 0; index < ima_step_index_count; ++index) {
        distances[index] = ima_step_table[index] >> 6;
    }
    return distances;
}

constexpr auto near_distances = build_near_distances();

// The header's step index is searched over a window around the smallest step that covers the
// block's largest difference between neighbouring samples, mostly below it: the best one hardly
// ever lies outside, and every step index less to start from takes work off the first samples,
// where paths are many.
constexpr std::size_t header_window_below = 12;
constexpr std::size_t header_window_above = 4;

void start_paths(SearchPaths& paths, const std::int16_t* samples) {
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
    paths.count = 0;
    for (std::size_t index = first; index <= last; ++index) {
        paths.place[paths.count] = static_cast<std::uint16_t>(2 * search_paths_per_slot * index);
        paths.error[paths.count] = 0;
        paths.predictor[paths.count] = samples[0];
        ++paths.count;
    }
}

// What extending the paths of one sample leaves for the slots to settle.
struct Extension {
    std::size_t candidate_count;
    std::size_t live_count; // slots reached, listed in scratch.live_slots
    std::int64_t least_key;
};

// Extends every path of `paths` by one sample into candidates, and settles the first places
// on the way: a minimum of keys per slot.
Extension extend_paths(const SearchPaths& paths, std::int32_t sample, BlockSearchScratch& scratch) {
    auto& offers = scratch.offers;
    std::size_t count = 0;
    std::size_t live_count = 0;
    std::int64_t least = unreached;
    for (std::size_t i = 0; i < paths.count; ++i) {
        const std::size_t place = paths.place[i];
        const std::int32_t predictor = paths.predictor[i];
        const std::int64_t error = paths.error[i];
        const std::size_t index = place / (2 * search_paths_per_slot);
        const std::int32_t distance = sample - predictor;
        const auto magnitude = static_cast<std::uint32_t>(distance < 0 ? -distance : distance);
        const std::size_t below = std::min<std::uint32_t>(
            8, (magnitude * nibble_tables.magnitude_scale[index] + 32768U) >> 16);
        const auto& effects = nibble_tables.effect[index];
        const auto origin = static_cast<unsigned>(place << link_origin_shift);
        const auto offer = [&](unsigned nibble, std::int32_t decoded) {
            const std::int32_t miss = sample - decoded;
            const std::int64_t key = ((error + std::int64_t{miss} * miss) << key_error_shift) |
                                     static_cast<std::int64_t>(count);
            const std::size_t slot = effects[nibble].next_slot_base + (miss >= 0 ? 1U : 0U);
            offers[count] = {key, decoded, static_cast<std::uint16_t>(origin | nibble),
                             static_cast<std::uint8_t>(slot)};
            ++count;
            const std::int64_t held = scratch.first_key[slot];
            scratch.live_slots[live_count] = static_cast<std::uint8_t>(slot);
            live_count += static_cast<std::size_t>(held >> unreached_bit);
            scratch.first_key[slot] = std::min(held, key);
            least = std::min(least, key);
        };
        const CandidateNibbles& nibbles = candidate_nibbles[below][distance < 0 ? 1U : 0U];
        // Away from the clamp no nibble reaches it, which spares every candidate the check.
        if (!reaches_clamp(predictor, effects[largest_magnitude].difference)) [[likely]] {
            offer(nibbles[0], predictor + effects[nibbles[0]].difference);
            offer(nibbles[1], predictor + effects[nibbles[1]].difference);
            if ((place & 1U) == 0) {
                offer(nibbles[2], predictor + effects[nibbles[2]].difference);
            }
        } else {
            for (const unsigned nibble :
                 {unsigned{nibbles[0]}, unsigned{nibbles[1]}, unsigned{nibbles[2]},
                  largest_magnitude, sign_bit | largest_magnitude}) {
                offer(nibble, ima_add_clamped(predictor, effects[nibble].difference));
            }
        }
    }
    return {count, live_count, least};
}

// The key below which a path is extended: within `share_256ths` of the way from the least error
// to the bound.
std::int64_t extension_limit(std::int64_t least_key, std::int64_t bound,
                             std::int64_t share_256ths) {
    const std::int64_t least_error = least_key >> key_error_shift;
    const std::int64_t gap = (bound >> key_error_shift) - least_error;
    return (least_error + ((gap * share_256ths) >> 8) + 1) << key_error_shift;
}

// Settles the second places among the candidates of `extension`, records where every path came
// from and lists the paths to extend in `next`; leaves every slot's keys unreached.
void settle_paths(BlockSearchScratch& scratch, const Extension& extension, std::int64_t bound,
                  std::int64_t share_256ths,
                  std::array<std::uint16_t, search_place_count>& came_from, SearchPaths& next) {
    const auto& offers = scratch.offers;
    const std::int64_t limit = extension_limit(extension.least_key, bound, share_256ths);
    const std::int64_t second_limit =
        extension_limit(extension.least_key, bound, (share_256ths * second_share_256ths) >> 8);
    // Only a candidate below the second limit could fill a second place that is extended.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < extension.candidate_count; ++i) {
        scratch.kept[kept] = static_cast<std::uint16_t>(i);
        kept += offers[i].key < second_limit ? 1U : 0U;
    }
    std::size_t second_live_count = 0;
    for (std::size_t k = 0; k < kept; ++k) {
        const SearchOffer& offer = offers[scratch.kept[k]];
        const std::size_t slot = offer.slot;
        const auto first = static_cast<std::size_t>(scratch.first_key[slot] & key_index_mask);
        const std::int32_t gap = offer.predictor - offers[first].predictor;
        // All ones when the candidate lies near the first one, itself included.
        const std::int64_t near = ((gap < 0 ? -gap : gap) - near_distances[slot >> 1] - 1) >> 31;
        const std::int64_t key = offer.key | (near & unreached);
        const std::int64_t held = scratch.second_key[slot];
        scratch.second_slots[second_live_count] = static_cast<std::uint8_t>(slot);
        second_live_count += static_cast<std::size_t>((held & ~key) >> unreached_bit);
        scratch.second_key[slot] = std::min(held, key);
    }
    std::size_t extended = 0;
    const auto settle = [&](std::size_t place, std::int64_t key, std::int64_t below) {
        const SearchOffer& offer = offers[static_cast<std::size_t>(key & key_index_mask)];
        came_from[place] = offer.link;
        next.place[extended] = static_cast<std::uint16_t>(place);
        next.error[extended] = key >> key_error_shift;
        next.predictor[extended] = offer.predictor;
        extended += key < below ? 1U : 0U;
    };
    for (std::size_t l = 0; l < second_live_count; ++l) {
        const std::size_t slot = scratch.second_slots[l];
        settle(search_paths_per_slot * slot + 1, scratch.second_key[slot], second_limit);
        scratch.second_key[slot] = unreached;
    }
    for (std::size_t l = 0; l < extension.live_count; ++l) {
        const std::size_t slot = scratch.live_slots[l];
        settle(search_paths_per_slot * slot, scratch.first_key[slot], limit);
        scratch.first_key[slot] = unreached;
    }
    next.count = extended;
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
    scratch.first_key.fill(unreached);
    scratch.second_key.fill(unreached);
    start_paths(scratch.paths[0], samples);
    for (std::size_t i = 0; i < adpcm_coded_samples_per_block; ++i) {
        const SearchPaths& from = scratch.paths[i & 1];
        SearchPaths& to = scratch.paths[(i + 1) & 1];
        const Extension extension = extend_paths(from, samples[i + 1], scratch);
        if (extension.least_key >= bound) {
            return false;
        }
        settle_paths(scratch, extension, bound, extended_share_256ths(i), scratch.came_from[i], to);
    }
    // The path with the least error is always among those extended.
    const SearchPaths& last = scratch.paths[adpcm_coded_samples_per_block & 1];
    std::size_t best = 0;
    for (std::size_t i = 1; i < last.count; ++i) {
        best = last.error[i] < last.error[best] ? i : best;
    }
    std::size_t place = last.place[best];
    for (std::size_t i = adpcm_coded_samples_per_block; i-- > 0;) {
        const std::uint16_t link = scratch.came_from[i][place];
        code.nibbles[i] = static_cast<std::uint8_t>(link & 15U);
        place = link >> link_origin_shift;
    }
    code.step_index = static_cast<std::uint8_t>(place / (2 * search_paths_per_slot));
    return true;
}
