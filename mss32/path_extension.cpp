/*
 * Extends every path of one sample into candidates in plain code. For each path, the count of
 * decoded magnitudes below the distance to the sample picks a row of nibbles. Each candidate's
 * key, decoded predictor, link and slot are written at rank times search_lane_capacity plus path,
 * and the candidate is entered at once into its slot's first place. Paths whose reach touches the
 * clamp go through candidates_near_clamp, which writes all five ranks with clamped decoding. Only
 * after every path is the least key known, so the limits and the list of kept candidates come
 * last.
 */
#include "mss32/path_extension.hpp"

#include <array>

namespace {

struct WrittenCandidate {
    std::int64_t key;
    std::size_t slot;
};

// Writes one candidate into `candidates`; returns its key and slot, which the caller settles on
// without reading them back.
WrittenCandidate write_candidate(SearchCandidates& candidates, std::size_t path, std::size_t rank,
                                 std::int64_t path_key, unsigned origin, unsigned nibble,
                                 std::int32_t effect, std::int32_t decoded, std::int32_t sample) {
    const std::int32_t miss = sample - decoded;
    // The squared miss adds to the path's error field and the rank to its number: a path key with
    // number 16 gives its rank-1 candidate number 17, and a miss of 3 adds 9 to the error.
    const std::int64_t key = path_key + ((std::int64_t{miss} * miss) << search_key_error_shift) +
                             static_cast<std::int64_t>(rank);
    // The step index's second slot takes the candidates whose decoded value does not lie above the
    // sample.
    const std::size_t slot = effect_slot_base(effect) + (miss >= 0 ? 1U : 0U);
    const std::size_t position = rank * search_lane_capacity + path;
    candidates.key[position] = key;
    candidates.predictor[position] = decoded;
    // The nibble fits in the 4 bits below the origin's shift.
    candidates.link[position] = static_cast<std::int32_t>(origin | nibble);
    candidates.slot[position] = static_cast<std::int32_t>(slot);
    return {key, slot};
}

} // namespace

std::int64_t candidates_near_clamp(const SearchPaths& paths, std::size_t path, std::int32_t sample,
                                   std::int32_t nibble_row, SearchCandidates& candidates) {
    const std::size_t place = paths.place[path];
    const std::int32_t predictor = paths.predictor[path];
    const std::int32_t* effects =
        &nibble_tables.effect[place / (2 * search_paths_per_slot) * ima_nibble_count];
    const auto row = static_cast<unsigned>(nibble_row);
    // The three usual nibbles come from the row's low bytes; ranks 3 and 4 are the largest
    // magnitude both ways.
    const std::array<unsigned, search_rank_count> nibbles = {
        row & 255U, (row >> 8) & 255U, (row >> 16) & 255U, ima_largest_magnitude,
        ima_sign_bit | ima_largest_magnitude};
    std::int64_t least = search_unreached;
    for (std::size_t rank = 0; rank < search_rank_count; ++rank) {
        const std::int32_t effect = effects[nibbles[rank]];
        least = std::min(
            least,
            write_candidate(candidates, path, rank, paths.key[path],
                            static_cast<unsigned>(place << search_link_origin_shift), nibbles[rank],
                            effect, ima_add_clamped(predictor, effect_difference(effect)), sample)
                .key);
    }
    return least;
}

Extension extend_paths_portable(const SearchPaths& paths, const ExtensionRequest& request,
                                BlockSearchScratch& scratch) {
    const std::int32_t sample = request.sample;
    SearchCandidates& candidates = scratch.candidates;
    std::size_t live_count = 0;
    std::int64_t least = search_unreached;
    bool any_near_clamp = false;
    for (std::size_t path = paths.begin; path < paths.end; ++path) {
        const std::size_t place = paths.place[path];
        const std::int32_t predictor = paths.predictor[path];
        const std::size_t index = place / (2 * search_paths_per_slot);
        const std::int32_t distance = sample - predictor;
        const auto magnitude = static_cast<std::uint32_t>(distance < 0 ? -distance : distance);
        // Rounds magnitude times scale over 65536, capped at 8. For example, step 16 gives scale
        // 16384, and a distance of 20 gives (327680 + 32768) >> 16 = 5: magnitudes 0 to 4 decode
        // to about 2, 6, 10, 14 and 18, all below 20.
        const std::uint32_t below = std::min<std::uint32_t>(
            8, (magnitude * static_cast<std::uint32_t>(nibble_tables.magnitude_scale[index]) +
                32768U) >>
                   16);
        const std::int32_t nibble_row = candidate_nibbles[2 * below + (distance < 0 ? 1U : 0U)];
        if (reaches_clamp(predictor, index)) [[unlikely]] {
            any_near_clamp = true;
            least =
                std::min(least, candidates_near_clamp(paths, path, sample, nibble_row, candidates));
            // Every rank was written, none skipped, so key_reached holds.
            for (std::size_t rank = 0; rank < search_rank_count; ++rank) {
                const std::size_t position = rank * search_lane_capacity + path;
                enter_first_place<true>(scratch, candidates.key[position],
                                        static_cast<std::size_t>(candidates.slot[position]),
                                        live_count);
            }
            continue;
        }
        // Away from the clamp no nibble reaches it, which spares every candidate the check.
        const std::int32_t* effects = &nibble_tables.effect[index * ima_nibble_count];
        const auto origin = static_cast<unsigned>(place << search_link_origin_shift);
        const auto try_rank = [&](std::size_t rank) {
            const auto nibble = (static_cast<unsigned>(nibble_row) >> (8 * rank)) & 255U;
            const std::int32_t effect = effects[nibble];
            const WrittenCandidate written =
                write_candidate(candidates, path, rank, paths.key[path], origin, nibble, effect,
                                predictor + effect_difference(effect), sample);
            enter_first_place<true>(scratch, written.key, written.slot, live_count);
            least = std::min(least, written.key);
        };
        try_rank(0);
        try_rank(1);
        // Second places try only the two nibbles that bracket the sample.
        if ((place & 1U) == 0) {
            try_rank(2);
        } else {
            // A second place's third rank gets the key of no path, which below_limit never counts
            // as kept.
            candidates.key[2 * search_lane_capacity + path] = search_unreached;
        }
        // Cleared so that a clamp path elsewhere in the sample, which makes keep_candidates read
        // all five ranks, finds no stale keys here.
        candidates.key[3 * search_lane_capacity + path] = search_unreached;
        candidates.key[4 * search_lane_capacity + path] = search_unreached;
    }
    const ExtensionLimits limits =
        extension_limits(least, request.bound, request.share_256ths, request.second_share_256ths);
    std::size_t kept_count = 0;
    // False because every candidate was already entered into its first place in the loop above.
    keep_candidates_of_paths<false>(scratch, paths, any_near_clamp, limits.second, live_count,
                                    kept_count);
    return {live_count, kept_count, least, limits};
}
