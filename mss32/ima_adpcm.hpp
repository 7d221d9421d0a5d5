// IMA ADPCM as this library writes it: the step tables, one channel's coder state, the standard
// coding of one sample, and the decoding of whole blocks.
#pragma once

#include "ksm_codec/image_layout.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int ima_step_index_max = 88;

inline constexpr std::array<std::int32_t, ima_step_index_max + 1> ima_step_table = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by the nibble; the sign bit does not change the step.
inline constexpr std::array<int, 16> ima_index_adjust = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                         -1, -1, -1, -1, 2, 4, 6, 8};

// What the decoder remembers between samples of one channel.
struct ImaChannelState {
    std::int32_t predictor = 0;  // last decoded sample, always within int16
    std::int32_t step_index = 0; // always within 0..ima_step_index_max
};

// The signed difference a nibble adds to the predictor at step `step`. Built by shift and add
// rather than by multiplication, because that is what decoders in the field do and their
// truncations must be matched exactly.
constexpr std::int32_t ima_nibble_difference(std::int32_t step, unsigned nibble) {
    std::int32_t difference = step >> 3;
    if ((nibble & 4U) != 0) {
        difference += step;
    }
    if ((nibble & 2U) != 0) {
        difference += step >> 1;
    }
    if ((nibble & 1U) != 0) {
        difference += step >> 2;
    }
    return (nibble & 8U) != 0 ? -difference : difference;
}

// The standard greedy quantiser: picks, bit by bit from the largest, the nibble whose difference
// comes closest to `sample` from below, then advances `state` exactly as the decoder will. Each
// bit is taken or not at random as far as a branch predictor can tell, so the bits are chosen
// with masks; and the difference is summed from the parts taken, exactly the decoder's shift and
// add, so the chain from one sample to the next is a few additions and no table lookup.
inline unsigned ima_encode_sample_greedy(ImaChannelState& state, std::int16_t sample) {
    const std::int32_t step = ima_step_table[static_cast<std::size_t>(state.step_index)];
    const std::int32_t distance = sample - state.predictor;
    const std::int32_t sign_mask = distance >> 31; // all ones below the predictor
    std::int32_t remainder = (distance ^ sign_mask) - sign_mask;
    std::int32_t difference = step >> 3;
    unsigned nibble = static_cast<unsigned>(sign_mask) & 8U;
    std::int32_t bit_step = step;
    for (unsigned bit = 4; bit != 0; bit >>= 1) {
        const std::int32_t taken_mask = ~((remainder - bit_step) >> 31); // remainder >= bit_step
        nibble |= static_cast<unsigned>(taken_mask) & bit;
        remainder -= taken_mask & bit_step;
        difference += taken_mask & bit_step;
        bit_step >>= 1;
    }
    state.predictor =
        std::clamp(state.predictor + ((difference ^ sign_mask) - sign_mask), -32768, 32767);
    state.step_index =
        std::clamp(state.step_index + ima_index_adjust[nibble], 0, ima_step_index_max);
    return nibble;
}

// Decodes one block of `block_bytes` bytes (at most a whole block; a shorter one is a final
// fragment) into interleaved 16-bit frames. Writes adpcm_block_frame_count(...) frames to `out`
// and reads nothing past `block_bytes`. A header step index above 88 is taken as 88.
void decode_adpcm_block(const std::uint8_t* block, std::size_t block_bytes,
                        std::size_t channel_count, std::int16_t* out);
