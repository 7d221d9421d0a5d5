// Fixtures shared by the codec tests: random blocks, and the library's decoder wrapped for
// vectors. The general fixtures, signals and peers come from tests/support.
#pragma once

#include "support/peers.hpp"
#include "support/signals.hpp"
#include "support/test_files.hpp"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// `block_count` blocks of random nibbles whose headers are valid: any first sample, a step index
// of at most 88 and a zero reserved byte, which is all that peers agree on.
std::vector<std::uint8_t> random_blocks(std::mt19937& random, std::size_t block_count,
                                        std::size_t channel_count);

// Decodes blocks (any bytes) through AIL_decompress_ADPCM; fails the test if it returns 0.
std::vector<std::int16_t> decode_through_library(const std::vector<std::uint8_t>& blocks,
                                                 std::size_t channel_count);
