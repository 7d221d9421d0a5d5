/*
 * Moves one channel's code into and out of a whole block's bytes: the header at
 * adpcm_header_bytes_per_channel bytes per channel, then each group's bytes at adpcm_group_offset.
 * Packing and unpacking walk the nibbles in the same order, two per byte with the earlier sample
 * in the low nibble, so unpacking a packed code gives back its step index and nibbles.
 */
#include "mss32/channel_code.hpp"

#include "ksm_codec/little_endian.hpp"

void pack_channel_code(const ChannelBlockCode& code, std::int16_t first_sample, std::size_t channel,
                       std::size_t channel_count, std::uint8_t* block) {
    std::uint8_t* header = block + adpcm_header_bytes_per_channel * channel;
    write_u16_le(header, static_cast<std::uint16_t>(first_sample));
    header[2] = code.step_index;
    // The header's last byte is always written as zero.
    header[3] = 0;
    const std::uint8_t* nibble = code.nibbles.data();
    for (std::size_t group = 0; group < adpcm_groups_per_block; ++group) {
        std::uint8_t* bytes = block + adpcm_group_offset(group, channel, channel_count);
        for (std::size_t i = 0; i < adpcm_group_bytes; ++i) {
            // Each nibble must lie within 0 to 15, or its high bits would spill into the next
            // sample's nibble.
            bytes[i] = static_cast<std::uint8_t>(nibble[0] | (nibble[1] << 4));
            nibble += 2;
        }
    }
}

ChannelBlockCode unpack_channel_code(const std::uint8_t* block, std::size_t channel,
                                     std::size_t channel_count) {
    ChannelBlockCode code;
    // Only the step index is read, and it is not clamped here; the header's sample is left to the
    // caller.
    code.step_index = block[adpcm_header_bytes_per_channel * channel + 2];
    std::uint8_t* nibble = code.nibbles.data();
    for (std::size_t group = 0; group < adpcm_groups_per_block; ++group) {
        const std::uint8_t* bytes = block + adpcm_group_offset(group, channel, channel_count);
        for (std::size_t i = 0; i < adpcm_group_bytes; ++i) {
            nibble[0] = static_cast<std::uint8_t>(bytes[i] & 15U);
            nibble[1] = static_cast<std::uint8_t>(bytes[i] >> 4);
            nibble += 2;
        }
    }
    return code;
}
