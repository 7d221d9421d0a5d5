#include "mss32/greedy_blocks.hpp"

void encode_greedy_blocks(const PcmView& pcm, std::size_t first_block, std::size_t end_block,
                          ImaChannelState* states, std::uint8_t* out) {
    const std::size_t channels = pcm.channel_count;
    std::array<std::int16_t, adpcm_frames_per_block> samples{};
    for (std::size_t block = first_block; block < end_block; ++block) {
        for (std::size_t channel = 0; channel < channels; ++channel) {
            load_channel_block(pcm, block, channel, samples.data());
            pack_channel_code(greedy_channel_block(samples.data(), states[channel]), samples[0],
                              channel, channels, out);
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
