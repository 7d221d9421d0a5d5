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
    // The last block of a sound that ends within it repeats the sound's last frame.
    const std::size_t frames_in_sound =
        std::min<std::size_t>(adpcm_frames_per_block, pcm.frame_count - first_frame);
    const std::uint8_t* sample =
        pcm.data + first_frame * frame_bytes + channel * pcm.bytes_per_sample;
    const auto load = [&](auto to_int16) {
        for (std::size_t i = 0; i < frames_in_sound; ++i) {
            out[i] = to_int16(sample);
            sample += frame_bytes;
        }
    };
    // 16-bit input, by far the most common, is only reassembled, in a loop of its own: the greedy
    // pass and the search both load every block, so the general conversion per sample would cost
    // them both.
    if (pcm.bytes_per_sample == 2) {
        load(read_i16_le);
    } else {
        load([&](const std::uint8_t* bytes) {
            return pcm_sample_to_int16(bytes, pcm.bytes_per_sample);
        });
    }
    std::fill(out + frames_in_sound, out + adpcm_frames_per_block, out[frames_in_sound - 1]);
}
