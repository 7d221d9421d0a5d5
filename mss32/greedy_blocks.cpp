#include "greedy_blocks.hpp"

#include "ksm_codec/little_endian.hpp"

void encode_greedy_blocks(const PcmView& pcm, std::size_t first_block, std::size_t end_block,
                          ImaChannelState* states, std::int16_t* frames, std::uint8_t* out) {
    const std::size_t channels = pcm.channel_count;
    for (std::size_t block = first_block; block < end_block; ++block) {
        load_block_frames(pcm, block * adpcm_frames_per_block, frames);
        for (std::size_t channel = 0; channel < channels; ++channel) {
            ImaChannelState& state = states[channel];
            state.predictor = frames[channel];
            std::uint8_t* header = out + adpcm_header_bytes_per_channel * channel;
            write_u16_le(header, static_cast<std::uint16_t>(frames[channel]));
            header[2] = static_cast<std::uint8_t>(state.step_index);
            header[3] = 0;
            const std::int16_t* sample = frames + channels + channel;
            for (std::size_t group = 0; group < adpcm_groups_per_block; ++group) {
                std::uint8_t* bytes = out + adpcm_group_offset(group, channel, channels);
                for (std::size_t i = 0; i < adpcm_group_bytes; ++i) {
                    const unsigned low = ima_encode_sample_greedy(state, sample[0]);
                    const unsigned high = ima_encode_sample_greedy(state, sample[channels]);
                    bytes[i] = static_cast<std::uint8_t>(low | (high << 4));
                    sample += 2 * channels;
                }
            }
        }
        out += adpcm_block_bytes_per_channel * channels;
    }
}

ChannelBlockCode greedy_channel_block(const std::int16_t* samples, ImaChannelState& state) {
    ChannelBlockCode code;
    code.step_index = static_cast<std::uint8_t>(state.step_index);
    state.predictor = samples[0];
    for (std::size_t i = 0; i < code.nibbles.size(); ++i) {
        code.nibbles[i] =
            static_cast<std::uint8_t>(ima_encode_sample_greedy(state, samples[i + 1]));
    }
    return code;
}
