// IMA ADPCM as this library writes it: the step tables, one channel's coder state, the standard
// coding of one sample, and the decoding of whole blocks.
#pragma once

#include "ksm_codec/image_layout.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// Where, within a block, channel `channel`'s group `group` of 8 coded samples begins: the
// channels' 4-byte headers come first, then their groups interleaved.
constexpr std::size_t adpcm_group_offset(std::size_t group, std::size_t channel,
                                         std::size_t channel_count) {
    return adpcm_group_bytes * (channel_count * (1 + group) + channel);
}

inline constexpr int ima_step_index_max = 88;
inline constexpr std::size_t ima_step_index_count = ima_step_index_max + 1;
inline constexpr std::size_t ima_nibble_count = 16;
inline constexpr std::int32_t ima_predictor_min = -32768;
inline constexpr std::int32_t ima_predictor_max = 32767;

inline constexpr std::array<std::int32_t, ima_step_index_count> ima_step_table = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by the nibble; the sign bit does not change the step.
inline constexpr std::array<int, ima_nibble_count> ima_index_adjust = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                                       -1, -1, -1, -1, 2, 4, 6, 8};

// The step index after `nibble`, kept within the table.
constexpr int ima_next_step_index(int index, unsigned nibble) {
    return std::clamp(index + ima_index_adjust[nibble], 0, ima_step_index_max);
}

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

// The step index after both nibbles of a byte (the low one first), by step index * 256 + byte.
// The step index is one of the two values each decoded sample waits on, through a table lookup;
// taking two nibbles per lookup halves that wait, and the table (22 KiB) still fits the
// first-level cache.
inline constexpr std::size_t ima_byte_count = 256;
extern const std::array<std::uint8_t, ima_step_index_count * ima_byte_count> ima_byte_next_index;

// The predictor after adding `difference`, clamped to 16 bits as the decoder does. Sound rarely
// drives the predictor past 16 bits, so a predictable branch keeps this to one addition where a
// branchless clamp costs four steps; decoding and searching both wait on it every sample.
inline std::int32_t ima_add_clamped(std::int32_t predictor, std::int32_t difference) {
    const std::int32_t sum = predictor + difference;
    if (static_cast<std::uint32_t>(sum - ima_predictor_min) >
        static_cast<std::uint32_t>(ima_predictor_max - ima_predictor_min)) [[unlikely]] {
        return sum < 0 ? ima_predictor_min : ima_predictor_max;
    }
    return sum;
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
    state.predictor = std::clamp(state.predictor + ((difference ^ sign_mask) - sign_mask),
                                 ima_predictor_min, ima_predictor_max);
    state.step_index = ima_next_step_index(state.step_index, nibble);
    return nibble;
}

// Decodes one block of `block_bytes` bytes (at most a whole block; a shorter one is a final
// fragment) into interleaved 16-bit frames. Writes adpcm_block_frame_count(...) frames to `out`
// and reads nothing past `block_bytes`. A header step index above 88 is taken as 88.
void decode_adpcm_block(const std::uint8_t* block, std::size_t block_bytes,
                        std::size_t channel_count, std::int16_t* out);
