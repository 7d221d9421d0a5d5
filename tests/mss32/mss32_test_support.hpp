// Fixtures shared by the codec library's tests: records as the tool fills them, random blocks,
// and the library's decoder wrapped for vectors. The general fixtures, signals and peers come from
// tests/support.
#pragma once

#include "ksm_codec/entry_points.hpp"
#include "support/peers.hpp"
#include "support/signals.hpp"
#include "support/test_files.hpp"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// The records the tool passes: integer PCM of `bits` bits to compress, headerless IMA ADPCM blocks
// to decompress. The data stays the caller's.
SoundInfo pcm_record(const void* samples, std::size_t byte_count, std::uint32_t bits,
                     std::size_t channel_count, std::uint32_t sample_rate);
SoundInfo adpcm_record(const void* blocks, std::size_t byte_count, std::size_t channel_count,
                       std::uint32_t sample_rate);

// `block_count` blocks of random nibbles whose headers are valid: any first sample, a step index
// of at most 88 and a zero reserved byte, which is all that peers agree on.
std::vector<std::uint8_t> random_blocks(std::mt19937& random, std::size_t block_count,
                                        std::size_t channel_count);

// Decodes blocks (any bytes) through AIL_decompress_ADPCM; fails the test if it returns 0.
std::vector<std::int16_t> decode_through_library(const std::vector<std::uint8_t>& blocks,
                                                 std::size_t channel_count);
