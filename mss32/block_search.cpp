#include "block_search.hpp"

#include <algorithm>
#include <limits>

// The search is a trellis over decoder states (predictor, step index), one sample at a time.
// Each state carries the squared error of the path that reached it and is extended by the few
// nibbles around the one nearest the next sample. States that land on the same step index and
// the same side of the sample compete and only the one with the smaller error stays: the step
// index decides how well the rest of the block can be followed, and keeping a path on each side
// of the sample leaves a choice of where the next quantisation lands. The header's step index is
// searched as part of the trellis, since every step index starts out as a state of its own.
//
// Two bounds keep the number of states small. No path may reach the error to beat, which is
// exact: errors only grow. And a state is extended only while its error stays within a fixed
// share of the way from the best state's error to that bound, which is a heuristic: a path far
// behind the best one rarely catches up within the 64 samples of a block.

namespace {

constexpr std::size_t step_index_count = ima_step_index_max + 1;
constexpr std::size_t nibble_count = 16;
constexpr std::size_t candidate_count = 4;
constexpr std::int64_t unreached = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t largest_block_error =
    std::int64_t{adpcm_coded_samples_per_block} * 65535 * 65535;
// The share of the gap between the best state and the bound within which states are extended,
// in 256ths.
constexpr std::int64_t extended_share_256ths = 77;

constexpr std::uint8_t sign_bit = 8;

struct NibbleTables {
    std::array<std::array<std::int32_t, nibble_count>, step_index_count> difference{};
    std::array<std::array<std::uint8_t, nibble_count>, step_index_count> next_slot_base{};
    // 4 * 65536 / step: turns a distance into the nearest magnitude with a multiply and a shift.
    std::array<std::uint32_t, step_index_count> magnitude_scale{};
};

constexpr NibbleTables build_nibble_tables() {
    NibbleTables tables;
    for (std::size_t index = 0; index < step_index_count; ++index) {
        const std::int32_t step = ima_step_table[index];
        tables.magnitude_scale[index] = (std::uint32_t{4} << 16) / static_cast<std::uint32_t>(step);
        for (unsigned nibble = 0; nibble < nibble_count; ++nibble) {
            tables.difference[index][nibble] = ima_nibble_difference(step, nibble);
            const int next = std::clamp(static_cast<int>(index) + ima_index_adjust[nibble], 0,
                                        ima_step_index_max);
            tables.next_slot_base[index][nibble] = static_cast<std::uint8_t>(2 * next);
        }
    }
    return tables;
}

constexpr NibbleTables nibble_tables = build_nibble_tables();

// The nibbles tried from a state, by the magnitude nearest the distance to the next sample and
// the distance's sign: one magnitude below (across zero, the smallest step the other way), the
// nearest, one above, and one that makes the step grow (magnitude 4 or more) so a path can get
// ahead of a rising signal. Near the top, where fewer magnitudes lie above, lower ones fill in.
using CandidateNibbles = std::array<std::uint8_t, candidate_count>;

constexpr std::array<std::array<CandidateNibbles, 2>, 8> build_candidate_nibbles() {
    std::array<std::array<CandidateNibbles, 2>, 8> candidates{};
    for (int nearest = 0; nearest < 8; ++nearest) {
        std::array<int, candidate_count> magnitudes{};
        if (nearest <= 5) {
            magnitudes = {nearest - 1, nearest, nearest + 1, std::max(nearest + 2, 4)};
        } else if (nearest == 6) {
            magnitudes = {5, 6, 7, 4};
        } else {
            magnitudes = {6, 7, 5, 4};
        }
        for (unsigned negative = 0; negative < 2; ++negative) {
            const unsigned sign = negative != 0 ? sign_bit : 0U;
            for (std::size_t i = 0; i < candidate_count; ++i) {
                const int magnitude = magnitudes[i];
                candidates[static_cast<std::size_t>(nearest)][negative][i] =
                    magnitude < 0
                        ? static_cast<std::uint8_t>(sign ^ sign_bit)
                        : static_cast<std::uint8_t>(sign | static_cast<unsigned>(magnitude));
            }
        }
    }
    return candidates;
}

constexpr auto candidate_nibbles = build_candidate_nibbles();

std::int32_t clamp_to_int16(std::int32_t value) {
    return std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                    std::numeric_limits<std::int16_t>::max());
}

void start_layer(SearchLayer& layer, std::int16_t first_sample) {
    layer.live_count = 0;
    for (std::size_t index = 0; index < step_index_count; ++index) {
        const std::size_t slot = 2 * index;
        layer.squared_error[slot] = 0;
        layer.predictor[slot] = first_sample;
        layer.live_slots[layer.live_count++] = static_cast<std::uint8_t>(slot);
    }
    layer.least_squared_error = 0;
}

void forget_layer(SearchLayer& layer) {
    for (std::size_t i = 0; i < layer.live_count; ++i) {
        layer.squared_error[layer.live_slots[i]] = unreached;
    }
    layer.live_count = 0;
}

// Extends every state of `from` that is still worth it by one sample, into `to` (forgotten).
// Branch-free where the outcome is data-dependent: the comparisons here go either way at random.
void extend_states(const SearchLayer& from, std::int32_t sample, std::int64_t error_to_beat,
                   SearchLayer& to, std::array<std::uint16_t, search_slot_count>& came_from) {
    const std::int64_t extend_below =
        from.least_squared_error +
        (((error_to_beat - from.least_squared_error) * extended_share_256ths) >> 8);
    std::int64_t least = unreached;
    std::size_t live_count = 0;
    for (std::size_t i = 0; i < from.live_count; ++i) {
        const std::size_t slot = from.live_slots[i];
        const std::int64_t error = from.squared_error[slot];
        if (error > extend_below) {
            continue;
        }
        const std::size_t index = slot >> 1;
        const std::int32_t predictor = from.predictor[slot];
        const std::int32_t distance = sample - predictor;
        const auto magnitude = static_cast<std::uint32_t>(distance < 0 ? -distance : distance);
        const std::size_t nearest =
            std::min<std::uint32_t>(7, (magnitude * nibble_tables.magnitude_scale[index]) >> 16);
        const CandidateNibbles& nibbles = candidate_nibbles[nearest][distance < 0 ? 1U : 0U];
        const auto& differences = nibble_tables.difference[index];
        const auto& next_slot_bases = nibble_tables.next_slot_base[index];
        for (const std::uint8_t nibble : nibbles) {
            const std::int32_t decoded = clamp_to_int16(predictor + differences[nibble]);
            const std::int32_t miss = sample - decoded;
            const std::int64_t path_error = error + std::int64_t{miss} * miss;
            const std::size_t next = next_slot_bases[nibble] + (miss >= 0 ? 1U : 0U);
            const std::int64_t held = to.squared_error[next];
            const bool better = (path_error < held) & (path_error < error_to_beat);
            to.live_slots[live_count] = static_cast<std::uint8_t>(next);
            live_count += static_cast<std::size_t>(better & (held == unreached));
            // Masks rather than conditions: compilers turn conditional stores into branches.
            const std::int64_t take = -static_cast<std::int64_t>(better);
            const std::int32_t take32 = -static_cast<std::int32_t>(better);
            to.squared_error[next] = held ^ ((held ^ path_error) & take);
            to.predictor[next] ^= (to.predictor[next] ^ decoded) & take32;
            const auto step = static_cast<std::uint16_t>((slot << 4) | nibble);
            came_from[next] = static_cast<std::uint16_t>(
                came_from[next] ^ ((came_from[next] ^ step) & static_cast<std::uint16_t>(take32)));
            least = std::min(least, path_error | (~take & unreached));
        }
    }
    to.live_count = live_count;
    to.least_squared_error = least;
}

} // namespace

std::int64_t channel_block_squared_error(const std::int16_t* samples,
                                         const ChannelBlockCode& code) {
    ImaChannelState state{samples[0], code.step_index};
    std::int64_t total = 0;
    for (std::size_t i = 0; i < adpcm_coded_samples_per_block; ++i) {
        const std::int32_t miss = samples[i + 1] - ima_decode_nibble(state, code.nibbles[i]);
        total += std::int64_t{miss} * miss;
    }
    return total;
}

bool search_channel_block(const std::int16_t* samples, std::int64_t error_to_beat,
                          BlockSearchScratch& scratch, ChannelBlockCode& code) {
    // Larger bounds change nothing and would overflow the share taken of them.
    error_to_beat = std::min(error_to_beat, largest_block_error + 1);
    for (SearchLayer& layer : scratch.layers) {
        layer.squared_error.fill(unreached);
        layer.live_count = 0;
    }
    start_layer(scratch.layers[0], samples[0]);
    for (std::size_t i = 0; i < adpcm_coded_samples_per_block; ++i) {
        const SearchLayer& from = scratch.layers[i & 1];
        SearchLayer& to = scratch.layers[(i + 1) & 1];
        forget_layer(to);
        extend_states(from, samples[i + 1], error_to_beat, to, scratch.came_from[i]);
        if (to.live_count == 0) {
            return false;
        }
    }
    const SearchLayer& last = scratch.layers[adpcm_coded_samples_per_block & 1];
    std::size_t slot = last.live_slots[0];
    for (std::size_t i = 1; i < last.live_count; ++i) {
        const std::size_t candidate = last.live_slots[i];
        if (last.squared_error[candidate] < last.squared_error[slot]) {
            slot = candidate;
        }
    }
    for (std::size_t i = adpcm_coded_samples_per_block; i-- > 0;) {
        const std::uint16_t step = scratch.came_from[i][slot];
        code.nibbles[i] = static_cast<std::uint8_t>(step & 15U);
        slot = step >> 4;
    }
    code.step_index = static_cast<std::uint8_t>(slot >> 1);
    return true;
}
