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

// Loads the 65 frames of the block that starts at `first_frame` (< frame_count) into `out`,
// interleaved as 16-bit samples. Past the end of the input the last frame is held, so a padded
// final block ends flat instead of dropping to silence with a click.
void load_block_frames(const PcmView& pcm, std::size_t first_frame, std::int16_t* out);
