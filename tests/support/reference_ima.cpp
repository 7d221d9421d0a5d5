/*
 * Decodes and encodes IMA ADPCM apart from the library, as a yardstick for its streams.
 * ReferenceChannel holds one channel's predictor and step index. reference_decode seeds one per
 * channel per block from the header, while reference_greedy_encode starts from the block's first
 * sample and the index the previous block left. Both place nibbles through nibble_byte.
 */
#include "support/reference_ima.hpp"

#include <algorithm>

namespace {

// Indexed by ReferenceChannel::index, which decode holds within 0..88, so only these 89 entries
// are read.
const int step_table[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the three magnitude bits: magnitudes 0 to 3 lower the index by one, and 4 to 7 raise
// it by 2 to 8.
const int index_adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Where sample `sample` (0 to 63) of channel `channel` keeps its nibble within a block.
std::size_t nibble_byte(std::size_t sample, std::size_t channel, std::size_t channel_count) {
    // The headers fill the first 4 * channel_count bytes. After them, each group of 8 samples
    // gives each channel 4 bytes in turn. With two channels, sample 9 of channel 1 is at 8 + 4 *
    // (2 * 1 + 1) + 0 = byte 20.
    return 4 * channel_count + 4 * (channel_count * (sample / 8) + channel) + (sample % 8) / 2;
}

} // namespace

int ReferenceChannel::decode(unsigned nibble) {
    const int step = step_table[index];
    // Starts from step/8 and adds step, step/2 and step/4 for the set bits. At index 0 (step 7),
    // nibble 5 gives 0 + 7 + 1 = 8 and moves the index to 4.
    int difference = step >> 3;
    if ((nibble & 4) != 0) {
        difference += step;
    }
    if ((nibble & 2) != 0) {
        difference += step >> 1;
    }
    if ((nibble & 1) != 0) {
        difference += step >> 2;
    }
    predictor += (nibble & 8) != 0 ? -difference : difference;
    predictor = std::clamp(predictor, -32768, 32767);
    index = std::clamp(index + index_adjust[nibble & 7], 0, 88);
    return predictor;
}

unsigned ReferenceChannel::encode_greedy(int sample) {
    int remainder = sample - predictor;
    unsigned nibble = 0;
    if (remainder < 0) {
        nibble = 8;
        remainder = -remainder;
    }
    int step = step_table[index];
    // Tests against step, step/2 and step/4, the halvings decode adds. From predictor 0 at index
    // 0, sample 10 sets bit 4 (10 - 7 = 3) and bit 2 (3 - 3 = 0), giving nibble 6, which decodes
    // to exactly 10.
    for (unsigned bit = 4; bit != 0; bit >>= 1) {
        if (remainder >= step) {
            nibble |= bit;
            remainder -= step;
        }
        step >>= 1;
    }
    // Decoding moves predictor and index as the decoder will, so the next sample is aimed from the
    // decoder's reconstruction, not from the true input.
    decode(nibble);
    return nibble;
}

std::size_t block_count(std::size_t frame_count) {
    // Rounds up to whole blocks: 130 frames give 2, 131 give 3, and 0 gives 0.
    return (frame_count + frames_per_block - 1) / frames_per_block;
}

std::vector<std::int16_t> padded_frames(const std::vector<std::int16_t>& frames,
                                        std::size_t channel_count) {
    std::vector<std::int16_t> padded = frames;
    const std::size_t frame_count = frames.size() / channel_count;
    padded.resize(block_count(frame_count) * frames_per_block * channel_count);
    for (std::size_t i = frames.size(); i < padded.size(); ++i) {
        // Each added sample copies the one a frame earlier, so the padding repeats the last real
        // frame, channel by channel.
        padded[i] = padded[i - channel_count];
    }
    return padded;
}

std::vector<std::int16_t> reference_decode(const std::vector<std::uint8_t>& blocks,
                                           std::size_t channel_count) {
    const std::size_t block_bytes = block_bytes_per_channel * channel_count;
    const std::size_t blocks_in_stream = blocks.size() / block_bytes;
    std::vector<std::int16_t> frames(blocks_in_stream * frames_per_block * channel_count);
    for (std::size_t block = 0; block < blocks_in_stream; ++block) {
        const std::uint8_t* bytes = blocks.data() + block * block_bytes;
        std::int16_t* out = frames.data() + block * frames_per_block * channel_count;
        for (std::size_t channel = 0; channel < channel_count; ++channel) {
            const std::uint8_t* header = bytes + 4 * channel;
            ReferenceChannel decoder;
            // Reads a little-endian sample, sign-extended through int16_t. The index byte is
            // capped at 88, and the fourth byte is never read.
            decoder.predictor = static_cast<std::int16_t>(header[0] | (header[1] << 8));
            decoder.index = std::min<int>(header[2], 88);
            // The header sample is itself the first frame, so the 64 nibbles give the other 64 of
            // the 65 frames.
            out[channel] = static_cast<std::int16_t>(decoder.predictor);
            for (std::size_t sample = 0; sample < frames_per_block - 1; ++sample) {
                const std::uint8_t byte = bytes[nibble_byte(sample, channel, channel_count)];
                const unsigned nibble = sample % 2 == 0 ? byte & 15U : byte >> 4U;
                out[(sample + 1) * channel_count + channel] =
                    static_cast<std::int16_t>(decoder.decode(nibble));
            }
        }
    }
    return frames;
}

std::vector<std::uint8_t> reference_greedy_encode(const std::vector<std::int16_t>& frames,
                                                  std::size_t channel_count) {
    const std::vector<std::int16_t> padded = padded_frames(frames, channel_count);
    const std::size_t blocks_in_stream = padded.size() / (frames_per_block * channel_count);
    std::vector<std::uint8_t> blocks(blocks_in_stream * block_bytes_per_channel * channel_count);
    // The step index is all that carries between blocks; the predictor restarts from each block's
    // exact first sample.
    std::vector<int> carried_index(channel_count, 0);
    for (std::size_t block = 0; block < blocks_in_stream; ++block) {
        std::uint8_t* bytes = blocks.data() + block * block_bytes_per_channel * channel_count;
        const std::int16_t* in = padded.data() + block * frames_per_block * channel_count;
        for (std::size_t channel = 0; channel < channel_count; ++channel) {
            ReferenceChannel decoder;
            decoder.predictor = in[channel];
            decoder.index = carried_index[channel];
            bytes[4 * channel] = static_cast<std::uint8_t>(in[channel] & 0xFF);
            bytes[4 * channel + 1] = static_cast<std::uint8_t>((in[channel] >> 8) & 0xFF);
            bytes[4 * channel + 2] = static_cast<std::uint8_t>(decoder.index);
            bytes[4 * channel + 3] = 0;
            for (std::size_t sample = 0; sample < frames_per_block - 1; ++sample) {
                const unsigned nibble =
                    decoder.encode_greedy(in[(sample + 1) * channel_count + channel]);
                std::uint8_t& byte = bytes[nibble_byte(sample, channel, channel_count)];
                // Samples 2k and 2k+1 share a byte. The even one writes the whole byte, so the odd
                // one must come after it and OR its nibble into the high half.
                byte = static_cast<std::uint8_t>(sample % 2 == 0 ? nibble : byte | (nibble << 4));
            }
            carried_index[channel] = decoder.index;
        }
    }
    return blocks;
}

std::vector<std::int64_t> block_squared_errors(const std::vector<std::int16_t>& padded,
                                               const std::vector<std::int16_t>& decoded,
                                               std::size_t channel_count) {
    const std::size_t block_samples = frames_per_block * channel_count;
    std::vector<std::int64_t> errors(padded.size() / frames_per_block, 0);
    for (std::size_t i = 0; i < padded.size(); ++i) {
        // decoded needs at least padded.size() samples. The largest miss, 65535, squares well
        // within 64 bits.
        const std::int64_t miss = padded[i] - decoded[i];
        // With two channels, sample 135 falls in block 135 / 130 = 1, channel 1, which is entry 3.
        errors[(i / block_samples) * channel_count + i % channel_count] += miss * miss;
    }
    return errors;
}
