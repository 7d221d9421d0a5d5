/*
 * Builds two tables at compile time from the step table, then uses them to decode whole blocks.
 * One table gives the difference and next step index for each step index and nibble. The other
 * gives the step index after both nibbles of a byte. For each channel, the decoder emits the
 * header sample as its first frame. It then applies each byte's low nibble and then its high
 * nibble, clamping after each, and writes interleaved frames at a stride of the channel count.
 */
#include "mss32/ima_adpcm.hpp"

#include "ksm_codec/little_endian.hpp"

#include <algorithm>

namespace {

// One entry per (step index, nibble): the difference the nibble adds and the step index after
// it.
struct NibbleStep {
    std::int32_t difference;
    std::int32_t next_index;
};

constexpr std::array<NibbleStep, ima_step_index_count * ima_nibble_count> build_nibble_steps() {
    std::array<NibbleStep, ima_step_index_count * ima_nibble_count> steps{};
    for (std::size_t index = 0; index < ima_step_index_count; ++index) {
        for (unsigned nibble = 0; nibble < ima_nibble_count; ++nibble) {
            // The entry sits at index * 16 + nibble; for example, index 0 with nibble 4 gives
            // difference 0 + 7 = 7 and next index clamp(0 + 2) = 2.
            steps[index * ima_nibble_count + nibble] = {
                ima_nibble_difference(ima_step_table[index], nibble),
                ima_next_step_index(static_cast<int>(index), nibble)};
        }
    }
    return steps;
}

constexpr auto nibble_steps = build_nibble_steps();

constexpr std::array<std::uint8_t, ima_step_index_count * ima_byte_count> build_byte_next_index() {
    std::array<std::uint8_t, ima_step_index_count * ima_byte_count> next{};
    for (std::size_t index = 0; index < ima_step_index_count; ++index) {
        for (unsigned byte = 0; byte < ima_byte_count; ++byte) {
            // middle is the step index after the low nibble; for example, byte 0x44 at index 0
            // goes 0 to 2 by the low nibble, then 2 to 4 by the high nibble.
            const auto middle = static_cast<std::size_t>(
                nibble_steps[index * ima_nibble_count + (byte & 15U)].next_index);
            next[index * ima_byte_count + byte] = static_cast<std::uint8_t>(
                nibble_steps[middle * ima_nibble_count + (byte >> 4)].next_index);
        }
    }
    return next;
}

} // namespace

// Defined outside the anonymous namespace because the header declares it extern for other files.
constexpr decltype(build_byte_next_index()) ima_byte_next_index = build_byte_next_index();

namespace {

// Decodes every channel's header and `group_count` groups. `fixed_channels` nonzero fixes the
// channel count at compile time so the common layouts get constant output strides.
template <std::size_t fixed_channels>
void decode_block_channels(const std::uint8_t* block, std::size_t group_count,
                           std::size_t runtime_channels, std::int16_t* out) {
    const std::size_t channels = fixed_channels != 0 ? fixed_channels : runtime_channels;
    for (std::size_t channel = 0; channel < channels; ++channel) {
        const std::uint8_t* header = block + adpcm_header_bytes_per_channel * channel;
        std::int32_t predictor = static_cast<std::int16_t>(read_u16_le(header));
        // A header step index above 88 is read as 88, so every table lookup stays in range.
        std::size_t index = std::min<std::size_t>(header[2], ima_step_index_max);
        std::int16_t* sample = out + channel;
        *sample = static_cast<std::int16_t>(predictor);
        sample += channels;
        for (std::size_t group = 0; group < group_count; ++group) {
            const std::uint8_t* group_bytes = block + adpcm_group_offset(group, channel, channels);
            for (std::size_t i = 0; i < adpcm_group_bytes; ++i) {
                const unsigned byte = group_bytes[i];
                const NibbleStep low = nibble_steps[index * ima_nibble_count + (byte & 15U)];
                // The high nibble's difference depends on the step index after the low nibble, so
                // its lookup chains on low.next_index.
                const NibbleStep high =
                    nibble_steps[static_cast<std::size_t>(low.next_index) * ima_nibble_count +
                                 (byte >> 4)];
                // This gives the same value as high.next_index, but from a single lookup on index,
                // so the next byte does not wait on two chained lookups.
                index = ima_byte_next_index[index * ima_byte_count + byte];
                predictor = ima_add_clamped(predictor, low.difference);
                sample[0] = static_cast<std::int16_t>(predictor);
                predictor = ima_add_clamped(predictor, high.difference);
                // sample[channels] is this channel's next frame, one interleaved stride further
                // on.
                sample[channels] = static_cast<std::int16_t>(predictor);
                sample += 2 * channels;
            }
        }
    }
}

} // namespace

void decode_adpcm_block(const std::uint8_t* block, std::size_t block_bytes,
                        std::size_t channel_count, std::int16_t* out) {
    // A block too short for every channel's header writes nothing.
    if (block_bytes < adpcm_header_bytes_per_channel * channel_count) {
        return;
    }
    // Integer division keeps only whole groups after the header's frame.
    const std::size_t group_count =
        (adpcm_block_frame_count(block_bytes, channel_count) - 1) / adpcm_samples_per_group;
    // Channel counts 1 and 2 get a compile-time stride; any other count uses the runtime value.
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
