#include "mss32/greedy_blocks.hpp"

#include <array>

namespace {

// The greedy codes of `lanes` channels of one block, coded sample by sample in turn: each
// channel's chain of dependent steps from one sample to the next is long, and the channels' are
// independent, so that the processor overlaps them. The states are copied in and out so that
// the chains stay in registers rather than pass through memory that the nibbles' stores could
// alias.
template <std::size_t lanes>
void greedy_channel_blocks(const std::array<const std::int16_t*, lanes>& samples,
                           ImaChannelState* states, std::array<ChannelBlockCode, lanes>& codes) {
    std::array<ImaChannelState, lanes> running{};
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        running[lane] = {.predictor = samples[lane][0], .step_index = states[lane].step_index};
        codes[lane].step_index = static_cast<std::uint8_t>(states[lane].step_index);
    }
    for (std::size_t i = 0; i < adpcm_coded_samples_per_block; ++i) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            codes[lane].nibbles[i] = static_cast<std::uint8_t>(
                ima_encode_sample_greedy(running[lane], samples[lane][i + 1]));
        }
    }
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        states[lane] = running[lane];
    }
}

} // namespace

void encode_greedy_blocks(const PcmView& pcm, std::size_t first_block, std::size_t end_block,
                          ImaChannelState* states, std::uint8_t* out) {
    const std::size_t channels = pcm.channel_count;
    std::array<std::array<std::int16_t, adpcm_frames_per_block>, 2> samples{};
    // Codes channels `channel` on, `lanes` of them, of block `block`.
    const auto code_channels = [&]<std::size_t lanes>(std::size_t block, std::size_t channel) {
        std::array<const std::int16_t*, lanes> lane_samples{};
        std::array<ChannelBlockCode, lanes> codes;
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            load_channel_block(pcm, block, channel + lane, samples[lane].data());
            lane_samples[lane] = samples[lane].data();
        }
        greedy_channel_blocks<lanes>(lane_samples, states + channel, codes);
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            pack_channel_code(codes[lane], samples[lane][0], channel + lane, channels, out);
        }
    };
    for (std::size_t block = first_block; block < end_block; ++block) {
        std::size_t channel = 0;
        for (; channel + 2 <= channels; channel += 2) {
            code_channels.template operator()<2>(block, channel);
        }
        if (channel < channels) {
            code_channels.template operator()<1>(block, channel);
        }
        out += adpcm_block_bytes_per_channel * channels;
    }
}

ChannelBlockCode greedy_channel_block(const std::int16_t* samples, ImaChannelState& state) {
    std::array<ChannelBlockCode, 1> code;
    greedy_channel_blocks<1>({samples}, &state, code);
    return code[0];
}
