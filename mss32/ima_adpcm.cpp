#include "ima_adpcm.hpp"

#include "little_endian.hpp"

#include <algorithm>

namespace {

constexpr std::int32_t int16_min = -32768;
constexpr std::int32_t int16_max = 32767;

// One entry per (step index, nibble): the difference the nibble adds and the row of the next
// step index, so the decode loop does one lookup and two clamps per sample.
struct NibbleStep {
    std::int32_t difference;
    std::int32_t next_row;
};

constexpr std::size_t nibble_count = 16;

constexpr std::array<NibbleStep, (ima_step_index_max + 1) * nibble_count> build_nibble_steps() {
    std::array<NibbleStep, (ima_step_index_max + 1) * nibble_count> steps{};
    for (std::size_t index = 0; index <= ima_step_index_max; ++index) {
        for (unsigned nibble = 0; nibble < nibble_count; ++nibble) {
            const int next_index = std::clamp(static_cast<int>(index) + ima_index_adjust[nibble], 0,
                                              ima_step_index_max);
            steps[index * nibble_count + nibble] = {
                ima_nibble_difference(ima_step_table[index], nibble),
                next_index * static_cast<std::int32_t>(nibble_count)};
        }
    }
    return steps;
}

constexpr auto nibble_steps = build_nibble_steps();

// Decodes every channel's header and `group_count` groups. `fixed_channels` nonzero fixes the
// channel count at compile time so the common layouts get constant output strides.
template <std::size_t fixed_channels>
void decode_block_channels(const std::uint8_t* block, std::size_t group_count,
                           std::size_t runtime_channels, std::int16_t* out) {
    const std::size_t channels = fixed_channels != 0 ? fixed_channels : runtime_channels;
    for (std::size_t channel = 0; channel < channels; ++channel) {
        const std::uint8_t* header = block + adpcm_header_bytes_per_channel * channel;
        std::int32_t predictor = static_cast<std::int16_t>(read_u16_le(header));
        std::int32_t row = std::min<std::int32_t>(header[2], ima_step_index_max) *
                           static_cast<std::int32_t>(nibble_count);
        std::int16_t* sample = out + channel;
        *sample = static_cast<std::int16_t>(predictor);
        sample += channels;
        for (std::size_t group = 0; group < group_count; ++group) {
            std::uint32_t nibbles =
                read_u32_le(block + adpcm_group_offset(group, channel, channels));
            for (std::size_t i = 0; i < adpcm_samples_per_group; ++i) {
                const NibbleStep step =
                    nibble_steps[static_cast<std::size_t>(row) + (nibbles & 15U)];
                nibbles >>= 4;
                predictor = std::clamp(predictor + step.difference, int16_min, int16_max);
                row = step.next_row;
                *sample = static_cast<std::int16_t>(predictor);
                sample += channels;
            }
        }
    }
}

std::size_t complete_group_count(std::size_t block_bytes, std::size_t channel_count) {
    const std::size_t group_bytes = adpcm_group_bytes * channel_count;
    return std::min((block_bytes - adpcm_header_bytes_per_channel * channel_count) / group_bytes,
                    adpcm_groups_per_block);
}

} // namespace

std::int16_t ima_decode_nibble(ImaChannelState& state, unsigned nibble) {
    const std::int32_t step = ima_step_table[static_cast<std::size_t>(state.step_index)];
    state.predictor =
        std::clamp(state.predictor + ima_nibble_difference(step, nibble), int16_min, int16_max);
    state.step_index =
        std::clamp(state.step_index + ima_index_adjust[nibble & 15U], 0, ima_step_index_max);
    return static_cast<std::int16_t>(state.predictor);
}

unsigned ima_encode_sample_greedy(ImaChannelState& state, std::int16_t sample) {
    std::int32_t remainder = sample - state.predictor;
    unsigned nibble = 0;
    if (remainder < 0) {
        nibble = 8;
        remainder = -remainder;
    }
    std::int32_t bit_step = ima_step_table[static_cast<std::size_t>(state.step_index)];
    for (unsigned bit = 4; bit != 0; bit >>= 1) {
        if (remainder >= bit_step) {
            nibble |= bit;
            remainder -= bit_step;
        }
        bit_step >>= 1;
    }
    ima_decode_nibble(state, nibble);
    return nibble;
}

std::size_t adpcm_block_frame_count(std::size_t block_bytes, std::size_t channel_count) {
    if (block_bytes < adpcm_header_bytes_per_channel * channel_count) {
        return 0;
    }
    return 1 + adpcm_samples_per_group * complete_group_count(block_bytes, channel_count);
}

void decode_adpcm_block(const std::uint8_t* block, std::size_t block_bytes,
                        std::size_t channel_count, std::int16_t* out) {
    if (block_bytes < adpcm_header_bytes_per_channel * channel_count) {
        return;
    }
    const std::size_t group_count = complete_group_count(block_bytes, channel_count);
    switch (channel_count) {
    case 1:
        decode_block_channels<1>(block, group_count, channel_count, out);
        break;
    case 2:
        decode_block_channels<2>(block, group_count, channel_count, out);
        break;
    default:
        decode_block_channels<0>(block, group_count, channel_count, out);
        break;
    }
}
