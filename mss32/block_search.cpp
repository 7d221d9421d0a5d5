#include "mss32/block_search.hpp"

#include "mss32/path_extension.hpp"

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

// The share of the gap between the best path and the bound within which first places are
// extended, in 256ths, after the first coded sample and after the last, and in proportion in
// between; second places get half of it. Less loses quality quickly; more costs time for little.
// Chosen by the tables of bench/README.md: "Variants of what the search keeps and extends" (the
// growing share) and "Two paths per slot" (28 to 72, and half of it for second places).
constexpr std::int64_t first_extended_share_256ths = 28;
constexpr std::int64_t last_extended_share_256ths = 72;
constexpr std::int64_t second_share_256ths = 128;

constexpr std::int64_t extended_share_256ths(std::size_t sample) {
    return first_extended_share_256ths +
           (last_extended_share_256ths - first_extended_share_256ths) *
               static_cast<std::int64_t>(sample) /
               static_cast<std::int64_t>(adpcm_coded_samples_per_block - 1);
}

// By slot: how close a predictor lies to the first place's for the second place to pass it over
// (step / 64; the rows "near distance" of the table in "Two paths per slot" of
// bench/README.md).
constexpr std::array<std::int32_t, search_slot_count> build_near_distances() {
    std::array<std::int32_t, search_slot_count> distances{};
    for (std::size_t slot = 0; slot < search_slot_count; ++slot) {
        distances[slot] = ima_step_table[slot >> 1] >> 6;
    }
    return distances;
}

constexpr auto near_distances = build_near_distances();

// By slot: how far past the near floor the predictors that the second place passes over reach,
// plus one: the first predictor past them.
constexpr std::array<std::int64_t, search_slot_count> build_near_ends() {
    std::array<std::int64_t, search_slot_count> ends{};
    for (std::size_t slot = 0; slot < search_slot_count; ++slot) {
        ends[slot] = 2 * std::int64_t{near_distances[slot]} + 1;
    }
    return ends;
}

constexpr auto near_ends = build_near_ends();

// The header's step index is searched over a window around the smallest step that covers the
// block's largest difference between neighbouring samples, mostly below it: the best one hardly
// ever lies outside, and every step index less to start from takes work off the first samples,
// where paths are many. (The row "header window" of the table of variants in bench/README.md.)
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
    paths.begin = search_first_places_at;
    paths.end = paths.begin;
    for (std::size_t index = first; index <= last; ++index) {
        paths.place[paths.end] = static_cast<std::uint16_t>(2 * search_paths_per_slot * index);
        paths.key[paths.end] = static_cast<std::int64_t>(paths.end << search_rank_bits);
        paths.predictor[paths.end] = samples[0];
        paths.step_word[paths.end] = step_words[index];
        ++paths.end;
    }
}

// Settles the second places among the candidates of `extension`, records where every path came
// from and lists the paths to extend in `next`; leaves every slot's keys unreached.
void settle_paths(BlockSearchScratch& scratch, const Extension& extension,
                  std::array<std::uint16_t, search_place_count>& came_from, SearchPaths& next) {
    const SearchCandidates& candidates = scratch.candidates;
    // Lists the path of `key` at `index` of `next`; returns its predictor.
    const auto settle = [&](std::size_t index, std::size_t place, std::int64_t key) {
        const std::size_t position =
            search_candidate_positions[static_cast<std::size_t>(key & search_key_number_mask)];
        const std::int32_t predictor = candidates.predictor[position];
        came_from[place] = static_cast<std::uint16_t>(candidates.link[position]);
        next.place[index] = static_cast<std::uint16_t>(place);
        next.key[index] =
            (key & ~search_key_number_mask) | static_cast<std::int64_t>(index << search_rank_bits);
        next.predictor[index] = predictor;
        next.step_word[index] = step_words[place / (2 * search_paths_per_slot)];
        return predictor;
    };
    std::size_t end = search_first_places_at;
    for (std::size_t l = 0; l < extension.live_count; ++l) {
        const std::size_t slot = scratch.live_slots[l];
        const std::int64_t key = scratch.first_key[slot];
        scratch.near_floor[slot] =
            settle(end, search_paths_per_slot * slot, key) - near_distances[slot];
        end += below_limit(key, extension.limits.first);
        scratch.first_key[slot] = search_unreached;
    }
    // Only a candidate below the second limit could fill a second place that is extended.
    std::size_t second_live_count = 0;
    for (std::size_t k = 0; k < extension.kept_count; ++k) {
        const std::size_t position = scratch.kept[k];
        const auto slot = static_cast<std::size_t>(candidates.slot[position]);
        // All ones when the candidate lies near the first one, itself included: compared
        // unsigned, its key then lies above every other, which passes it over.
        const std::int64_t near =
            (static_cast<std::uint32_t>(candidates.predictor[position] - scratch.near_floor[slot]) -
             near_ends[slot]) >>
            63;
        const auto key = static_cast<std::uint64_t>(candidates.key[position] | near);
        const auto held = static_cast<std::uint64_t>(scratch.second_key[slot]);
        const auto kept = static_cast<std::int64_t>(std::min(held, key));
        scratch.second_slots[second_live_count] = static_cast<std::uint8_t>(slot);
        second_live_count += reached_first(static_cast<std::int64_t>(held), kept);
        scratch.second_key[slot] = kept;
    }
    // Every second place listed holds a candidate below the second limit, so each is extended.
    next.begin = search_first_places_at - second_live_count;
    for (std::size_t l = 0; l < second_live_count; ++l) {
        const std::size_t slot = scratch.second_slots[l];
        settle(next.begin + l, search_paths_per_slot * slot + 1, scratch.second_key[slot]);
        scratch.second_key[slot] = search_unreached;
    }
    next.end = end;
}

} // namespace

std::int64_t channel_block_squared_error(const std::int16_t* samples,
                                         const ChannelBlockCode& code) {
    // The standard decoding through the search's own tables, which the compiler sees whole, with
    // the step index taken a byte (two nibbles) at a time: the only wait from sample to sample
    // besides the predictor's addition.
    std::int32_t predictor = samples[0];
    std::size_t index = code.step_index;
    std::int64_t total = 0;
    const auto decode = [&](std::int32_t effect, std::int16_t sample) {
        predictor = ima_add_clamped(predictor, effect_difference(effect));
        const std::int32_t miss = sample - predictor;
        total += std::int64_t{miss} * miss;
    };
    for (std::size_t i = 0; i < adpcm_coded_samples_per_block; i += 2) {
        const unsigned low = code.nibbles[i] & 15U;
        const unsigned high = code.nibbles[i + 1] & 15U;
        const std::int32_t first = nibble_tables.effect[index * ima_nibble_count + low];
        const std::int32_t second =
            nibble_tables.effect[(effect_slot_base(first) >> 1) * ima_nibble_count + high];
        index = ima_byte_next_index[index * ima_byte_count + (low | high << 4)];
        decode(first, samples[i + 1]);
        decode(second, samples[i + 2]);
    }
    return total;
}

bool search_channel_block(const std::int16_t* samples, std::int64_t error_to_beat,
                          BlockSearchScratch& scratch, ChannelBlockCode& code) {
    // Keys from here up belong to paths that do not beat the error to beat.
    const std::int64_t bound = std::min(error_to_beat, search_largest_block_error + 1)
                               << search_key_error_shift;
    start_paths(scratch.paths[0], samples);
    for (std::size_t i = 0; i < adpcm_coded_samples_per_block; ++i) {
        const SearchPaths& from = scratch.paths[i & 1];
        SearchPaths& to = scratch.paths[(i + 1) & 1];
        const Extension extension = extend_paths(
            scratch.instruction_set, from,
            {samples[i + 1], bound, extended_share_256ths(i), second_share_256ths}, scratch);
        if (extension.least_key >= bound) {
            // Leaves the slots' keys unreached, as settling them would have.
            for (std::size_t l = 0; l < extension.live_count; ++l) {
                scratch.first_key[scratch.live_slots[l]] = search_unreached;
            }
            return false;
        }
        settle_paths(scratch, extension, scratch.came_from[i], to);
    }
    // The path with the least error is always among those extended.
    const SearchPaths& last = scratch.paths[adpcm_coded_samples_per_block & 1];
    std::size_t best = last.begin;
    for (std::size_t i = last.begin + 1; i < last.end; ++i) {
        best = last.key[i] < last.key[best] ? i : best;
    }
    std::size_t place = last.place[best];
    for (std::size_t i = adpcm_coded_samples_per_block; i-- > 0;) {
        const std::uint16_t link = scratch.came_from[i][place];
        code.nibbles[i] = static_cast<std::uint8_t>(link & 15U);
        place = link >> search_link_origin_shift;
    }
    code.step_index = static_cast<std::uint8_t>(place / (2 * search_paths_per_slot));
    return true;
}
