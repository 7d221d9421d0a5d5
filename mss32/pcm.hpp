// Integer PCM input as the encoder sees it: interleaved little-endian samples, brought to 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

struct PcmView {
    const std::uint8_t* data = nullptr; // first byte of frame 0; owned by the caller
    std::size_t frame_count = 0;
    std::size_t channel_count = 0;
    std::size_t bytes_per_sample = 0; // 1 (unsigned), 2, 3 or 4 (signed)
};

// One sample of `bytes_per_sample` bytes as 16 bits: wider samples are rounded to nearest and
// saturated, since rounding up the largest values would otherwise wrap to the most negative.
std::int16_t pcm_sample_to_int16(const std::uint8_t* sample, std::size_t bytes_per_sample);

// Loads channel `channel`'s 65 samples of block `block` (whose first frame is below frame_count)
// into `out` as 16 bits. Past the end of the input the last frame is held, so a padded final
// block ends flat instead of dropping to silence with a click.
void load_channel_block(const PcmView& pcm, std::size_t block, std::size_t channel,
                        std::int16_t* out);
