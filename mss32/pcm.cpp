#include "mss32/pcm.hpp"

#include "ksm_codec/little_endian.hpp"
#include "mss32/ima_adpcm.hpp"

#include <algorithm>

std::int16_t pcm_sample_to_int16(const std::uint8_t* sample, std::size_t bytes_per_sample) {
    if (bytes_per_sample == 1) {
        // 8-bit WAVE samples are unsigned around 128.
        return static_cast<std::int16_t>((sample[0] - 128) * 256);
    }
    const unsigned dropped_bits = static_cast<unsigned>(8 * (bytes_per_sample - 2));
    const std::int64_t half = dropped_bits == 0 ? 0 : std::int64_t{1} << (dropped_bits - 1);
    const std::int64_t rounded = (read_signed_le(sample, bytes_per_sample) + half) >> dropped_bits;
    return static_cast<std::int16_t>(std::min<std::int64_t>(rounded, 32767));
}

void load_channel_block(const PcmView& pcm, std::size_t block, std::size_t channel,
                        std::int16_t* out) {
    const std::size_t frame_bytes = pcm.channel_count * pcm.bytes_per_sample;
    const std::size_t first_frame = block * adpcm_frames_per_block;
    const std::uint8_t* channel_data = pcm.data + channel * pcm.bytes_per_sample;
    // 16-bit input, by far the most common, is only reassembled: the greedy pass and the search
    // both load every block, so the general conversion per sample would cost them both.
    const bool sixteen_bit = pcm.bytes_per_sample == 2;
    for (std::size_t i = 0; i < adpcm_frames_per_block; ++i) {
        const std::size_t frame = std::min(first_frame + i, pcm.frame_count - 1);
        const std::uint8_t* sample = channel_data + frame * frame_bytes;
        out[i] =
            sixteen_bit ? read_i16_le(sample) : pcm_sample_to_int16(sample, pcm.bytes_per_sample);
    }
}
