// The judges of the codec, written plainly and apart from the library: the standard IMA ADPCM
// decoder and the standard greedy encoder, one sample at a time and over whole streams of 36-byte
// blocks per channel (65 frames each, the last block padded by holding the last frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t frames_per_block = 65;
inline constexpr std::size_t block_bytes_per_channel = 36;

// One channel of the standard coder: the difference built by shift and add, the predictor
// clamped to 16 bits, the step index to 0..88.
struct ReferenceChannel {
    int predictor = 0;
    int index = 0;

    // Decodes one nibble; returns the new sample.
    int decode(unsigned nibble);
    // Chooses the nibble bit by bit from the largest, then decodes it as the decoder will.
    unsigned encode_greedy(int sample);
};

std::size_t block_count(std::size_t frame_count);

// The frames as the encoder sees them: padded to whole blocks by holding the last frame.
std::vector<std::int16_t> padded_frames(const std::vector<std::int16_t>& frames,
                                        std::size_t channel_count);

// Decodes every frame of every whole block, padding included.
std::vector<std::int16_t> reference_decode(const std::vector<std::uint8_t>& blocks,
                                           std::size_t channel_count);

// The greedy quantiser as plain encoders have it: the block's exact first sample in the header,
// the step index carried on from the previous block (0 at the start), each nibble chosen bit by
// bit from the largest.
std::vector<std::uint8_t> reference_greedy_encode(const std::vector<std::int16_t>& frames,
                                                  std::size_t channel_count);

// The squared error of each channel of each block, [block * channel_count + channel], between
// two streams of padded frames.
std::vector<std::int64_t> block_squared_errors(const std::vector<std::int16_t>& padded,
                                               const std::vector<std::int16_t>& decoded,
                                               std::size_t channel_count);
