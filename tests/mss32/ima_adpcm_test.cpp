// The core's decoder against vectors worked out by hand and against a slow plain decoder, the
// greedy quantiser on hand cases, and the PCM input conversions.
#include "mss32/ima_adpcm.hpp"
#include "mss32/pcm.hpp"
#include "mss32_test_support.hpp"
#include "support/reference_ima.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

// Sizes the output from adpcm_block_frame_count instead of assuming 65 frames a channel, so a cut
// block gets exactly the complete frames it holds.
std::vector<std::int16_t> decode_block(const std::vector<std::uint8_t>& block,
                                       std::size_t channel_count) {
    std::vector<std::int16_t> frames(adpcm_block_frame_count(block.size(), channel_count) *
                                     channel_count);
    decode_adpcm_block(block.data(), block.size(), channel_count, frames.data());
    return frames;
}

// A one-channel block of 36 bytes: a 4-byte header (first sample little-endian, step index, a zero
// reserved byte), then 32 nibble bytes. The given bytes fill the front and the rest stay zero,
// which makes 1 + 64 = 65 frames.
std::vector<std::uint8_t> mono_block(std::int16_t first_sample, std::uint8_t step_index,
                                     std::initializer_list<std::uint8_t> nibble_bytes) {
    std::vector<std::uint8_t> block(36, 0);
    block[0] = static_cast<std::uint8_t>(first_sample);
    // Going through uint16_t keeps the two's complement bits of a negative sample: -1234 is
    // 0xFB2E, so the bytes are 0x2E then 0xFB.
    block[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(first_sample) >> 8);
    block[2] = step_index;
    std::copy(nibble_bytes.begin(), nibble_bytes.end(), block.begin() + 4);
    return block;
}

TEST(ImaDecoder, HandWorkedBlock) {
    // From 1000 at step 7: nibble 7 adds 0+7+3+1; nibble 0 adds step/8 at step 16; nibble F
    // takes 1+14+7+3 at step 14; nibble 8 takes 31/8 at step 31. Then zeros add step/8 while
    // the index falls back by one to 0, where step 7 adds nothing.
    const std::vector<std::int16_t> expected_start = {1000, 1011, 1013, 988,  985,  988,  991,
                                                      993,  995,  997,  999,  1001, 1002, 1003,
                                                      1004, 1005, 1006, 1007, 1008};
    // Each byte decodes low nibble first: 0x07 gives 7 then 0, and 0x8F gives F then 8.
    const std::vector<std::int16_t> frames = decode_block(mono_block(1000, 0, {0x07, 0x8F}), 1);
    ASSERT_EQ(frames.size(), 65U);
    EXPECT_TRUE(std::equal(expected_start.begin(), expected_start.end(), frames.begin()));
    // Once the index is back at 0, a zero nibble adds 7 >> 3 = 0, so frames 19 to 64 all stay at
    // 1008.
    EXPECT_TRUE(std::all_of(frames.begin() + 19, frames.end(), [](auto s) { return s == 1008; }));
}

TEST(ImaDecoder, ZeroBlockDecodesToSilence) {
    // An all-zero header starts each channel at sample 0 and step 7, where a zero nibble adds
    // nothing. Five channels check an interleave that is neither one channel nor a power of two.
    for (std::size_t channels : {1U, 2U, 5U}) {
        const std::vector<std::int16_t> frames =
            decode_block(std::vector<std::uint8_t>(36 * channels, 0), channels);
        ASSERT_EQ(frames.size(), 65 * channels);
        EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](auto s) { return s == 0; }))
            << channels << " channels";
    }
}

TEST(ImaDecoder, PredictorSaturatesAtBothEnds) {
    // At step 32767 a nibble 7 adds 4095+32767+16383+8191 = 61436 and a nibble F takes as much.
    const std::vector<std::int16_t> frames = decode_block(mono_block(32767, 88, {0xF7, 0x0F}), 1);
    EXPECT_EQ(frames[1], 32767);
    // The clamp applies to the stored predictor, so the F subtracts from 32767 and not from the
    // unclamped 94203, giving -28669. The next F then goes below -32768 and clamps there.
    EXPECT_EQ(frames[2], 32767 - 61436);
    EXPECT_EQ(frames[3], -32768);
}

TEST(ImaDecoder, StepIndexAbove88IsTakenAs88) {
    // Nibble 1 at step 32767 adds 4095 + 8191.
    const std::vector<std::int16_t> at_88 = decode_block(mono_block(0, 88, {0x31, 0x2C}), 1);
    // Nibble 1 also lowers the index by one, so the frames after this one depend on the header's
    // index having been taken as 88.
    EXPECT_EQ(at_88[1], 12286);
    for (int index : {89, 100, 255}) {
        // The whole decode must match the one at 88, so any index from 89 to 255 is taken as 88
        // before the first step is looked up.
        EXPECT_EQ(decode_block(mono_block(0, static_cast<std::uint8_t>(index), {0x31, 0x2C}), 1),
                  at_88)
            << "index " << index;
    }
}

TEST(ImaDecoder, ReservedHeaderByteIsIgnored) {
    std::vector<std::uint8_t> block = mono_block(-1234, 40, {0x12, 0x9A, 0x7F});
    const std::vector<std::int16_t> plain = decode_block(block, 1);
    block[3] = 0xA5;
    EXPECT_EQ(decode_block(block, 1), plain);
}

TEST(ImaDecoder, PartialBlockYieldsHeaderAndCompleteGroups) {
    struct Case {
        std::size_t channels;
        std::size_t bytes;
        std::size_t frames;
    };
    // For c channels there are no frames below the 4c header bytes. After that there is 1 frame,
    // plus 8 for each whole group of 4c bytes (4 bytes, or 8 nibbles, per channel). For example, 5
    // channels and 179 bytes give (179 - 20) / 20 = 7 groups, so 57 frames.
    const Case cases[] = {{1, 0, 0},    {1, 3, 0},   {1, 4, 1},  {1, 7, 1},  {1, 8, 9},
                          {1, 35, 57},  {1, 36, 65}, {2, 7, 0},  {2, 8, 1},  {2, 15, 1},
                          {2, 16, 9},   {2, 71, 57}, {5, 20, 1}, {5, 39, 1}, {5, 40, 9},
                          {5, 179, 57}, {5, 180, 65}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        EXPECT_EQ(adpcm_block_frame_count(c.bytes, c.channels), c.frames)
            << c.channels << " channels, " << c.bytes << " bytes";
        // The fragment's frames must equal the first frames of the full block's decode: cutting
        // bytes may drop frames but must not change the ones kept.
        const std::vector<std::uint8_t> whole = random_blocks(random, 1, c.channels);
        const std::vector<std::int16_t> full = decode_block(whole, c.channels);
        // Exactly as many bytes as the fragment holds, so a read past it shows under ASan.
        const std::vector<std::uint8_t> fragment(whole.begin(),
                                                 whole.begin() + static_cast<long>(c.bytes));
        const std::vector<std::int16_t> partial = decode_block(fragment, c.channels);
        ASSERT_EQ(partial.size(), c.frames * c.channels);
        EXPECT_TRUE(std::equal(partial.begin(), partial.end(), full.begin()))
            << c.channels << " channels, " << c.bytes << " bytes";
    }
}

TEST(ImaDecoder, MatchesPlainReferenceOnRandomBlocks) {
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t channels : {1U, 2U, 3U, 6U}) {
        for (int trial = 0; trial < 300; ++trial) {
            // Unlike random_blocks, these are raw random bytes, so step indices up to 255 and
            // nonzero reserved bytes reach both decoders and their header handling is compared
            // too.
            std::vector<std::uint8_t> block(36 * channels);
            for (std::uint8_t& value : block) {
                value = static_cast<std::uint8_t>(byte(random));
            }
            ASSERT_EQ(decode_block(block, channels), reference_decode(block, channels))
                << channels << " channels, trial " << trial;
        }
    }
}

// Each case gives the state before, the sample, and what must follow: the nibble, the predictor as
// the decoder rebuilds it from that nibble, and the index moved by the IMA table. The table moves
// the index by +2 for 4, +4 for 5, +6 for 6, +8 for 7 and F, and -1 for 0, which is held at 0.
TEST(ImaGreedyQuantiser, PicksNibbleBitByBitFromTheLargest) {
    struct Case {
        std::int32_t predictor;
        std::int32_t step_index;
        std::int16_t sample;
        unsigned nibble;
        std::int16_t decoded;
        std::int32_t next_step_index;
    };
    const Case cases[] = {
        {0, 0, 0, 0x0, 0, 0},                   // nothing to code: step/8 of 7 is 0
        {0, 0, 7, 0x4, 7, 2},                   // exactly one step
        {0, 0, 11, 0x7, 11, 8},                 // 7 + 3 + 1, every bit
        {0, 0, -11, 0xF, -11, 8},               // the same below
        {0, 0, 10, 0x6, 10, 6},                 // 7 + 3, the quarter step 1 no longer fits
        {100, 20, 100 + 74, 0x5, 100 + 68, 24}, // step 50: 50 fits, 25 not, 12 does: 6+50+12
        {100, 20, 100 + 75, 0x6, 100 + 81, 26}, // step 50: 50 and 25 fit exactly: 6+50+25
        {0, 88, 32767, 0x4, 32767, 88},         // one top step plus its eighth saturates
        {1000, 10, 900, 0xF, 1000 - 34, 18},    // beyond reach at step 19: all bits, 2+19+9+4
    };
    for (const Case& c : cases) {
        // A fresh state for each case, since the call updates it in place and the checks read it
        // afterwards.
        ImaChannelState state{c.predictor, c.step_index};
        EXPECT_EQ(ima_encode_sample_greedy(state, c.sample), c.nibble)
            << c.predictor << " -> " << c.sample;
        EXPECT_EQ(state.predictor, c.decoded) << c.predictor << " -> " << c.sample;
        EXPECT_EQ(state.step_index, c.next_step_index);
    }
}

// Every step index, predictors at and near both ends and between, and for each every sample
// within two steps either way (where all the bit decisions and saturations turn) plus a sweep
// of the whole 16-bit range.
TEST(ImaGreedyQuantiser, MatchesPlainReferenceForEveryStepIndex) {
    const std::int32_t predictors[] = {-32768, -32767, -32000, -20000, -4097, -1,    0,
                                       1,      777,    4096,   19999,  32000, 32766, 32767};
    for (std::int32_t step_index = 0; step_index <= 88; ++step_index) {
        // Two steps either side plus 8: at index 0 (step 7) that is 22 samples each way. At index
        // 88 (step 32767) it is 65542, which the loop bounds cut to the whole 16-bit range.
        const int reach = 2 * ima_step_table[static_cast<std::size_t>(step_index)] + 8;
        for (const std::int32_t predictor : predictors) {
            std::vector<int> samples;
            for (int sample = std::max(-32768, predictor - reach);
                 sample <= std::min(32767, predictor + reach); ++sample) {
                samples.push_back(sample);
            }
            // Stepping by 97 from -32768 never lands on 32767, because 65535 is not a multiple of
            // 97; hence the extra push after the loop.
            for (int sample = -32768; sample <= 32767; sample += 97) {
                samples.push_back(sample);
            }
            samples.push_back(32767);
            for (const int sample : samples) {
                ImaChannelState state{predictor, step_index};
                ReferenceChannel expected{predictor, step_index};
                const unsigned expected_nibble = expected.encode_greedy(sample);
                const unsigned nibble =
                    ima_encode_sample_greedy(state, static_cast<std::int16_t>(sample));
                // One assertion covers all three results, so the loop stops at the first differing
                // case of the many and prints both states.
                ASSERT_TRUE(nibble == expected_nibble && state.predictor == expected.predictor &&
                            state.step_index == expected.index)
                    << "step index " << step_index << ", predictor " << predictor << ", sample "
                    << sample << ": nibble " << nibble << " (expected " << expected_nibble
                    << "), predictor " << state.predictor << " (expected " << expected.predictor
                    << "), step index " << state.step_index << " (expected " << expected.index
                    << ")";
            }
        }
    }
}

TEST(PcmInput, WidthsRoundAndSaturateTo16Bits) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::int16_t expected;
    };
    // 8-bit input is unsigned around 128 and is moved up 8 bits, so 0xFF becomes 127 × 256 =
    // 32512. 24- and 32-bit input drops the low 8 or 16 bits, rounding a half up and saturating at
    // 32767. For example, 0x12348000 has a remainder of exactly half, so it becomes 0x1235.
    const Case cases[] = {
        {{0x00}, -32768},
        {{0x80}, 0},
        {{0xFF}, 32512},
        {{0x34, 0x12}, 0x1234},
        {{0x00, 0x80}, -32768},
        {{0xFF, 0xFF, 0x7F}, 32767}, // would round up to 32768
        {{0x80, 0x00, 0x00}, 1},     // half rounds up
        {{0x7F, 0x00, 0x00}, 0},
        {{0x80, 0xFF, 0xFF}, 0},  // -128: half rounds up
        {{0x7F, 0xFF, 0xFF}, -1}, // -129
        {{0x00, 0x00, 0x80}, -32768},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 32767},
        {{0x00, 0x00, 0x00, 0x80}, -32768},
        {{0x00, 0x80, 0x00, 0x00}, 1},
        {{0x78, 0x56, 0x34, 0x12}, 0x1234},
        {{0x00, 0x80, 0x34, 0x12}, 0x1235},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pcm_sample_to_int16(c.bytes.data(), c.bytes.size()), c.expected)
            << c.bytes.size() << "-byte sample ending 0x" << std::hex << int{c.bytes.back()};
    }
}

TEST(PcmInput, LastBlockHoldsTheLastFrame) {
    // 70 stereo 16-bit frames, the first ones negative: the second block has 5 real frames, then
    // frame 69 held.
    std::vector<std::uint8_t> bytes;
    for (int frame = 0; frame < 70; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            // The value frame × 10 + channel − 300 starts negative, and the uint16_t cast stores
            // it as two's complement, low byte first.
            const auto value = static_cast<std::uint16_t>(frame * 10 + channel - 300);
            bytes.push_back(static_cast<std::uint8_t>(value));
            bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        }
    }
    // 70 frames of 2 channels at 2 bytes a sample: block 0 holds frames 0 to 64, and block 1 holds
    // frames 65 to 69 and then 60 padded frames.
    const PcmView pcm{bytes.data(), 70, 2, 2};
    std::vector<std::int16_t> samples(65);
    load_channel_block(pcm, 0, 0, samples.data());
    EXPECT_EQ(samples[0], -300);
    load_channel_block(pcm, 0, 1, samples.data());
    // Frame 64 of channel 1 is 64 × 10 + 1 − 300 = 341, the last frame of block 0.
    EXPECT_EQ(samples[64], 341);
    for (std::size_t channel = 0; channel < 2; ++channel) {
        load_channel_block(pcm, 1, channel, samples.data());
        for (std::size_t frame = 0; frame < 65; ++frame) {
            // Frames 0 to 4 of block 1 are source frames 65 to 69. From frame 5 on, each repeats
            // frame 69, so channel 1 reads 69 × 10 + 1 − 300 = 391.
            const int source = std::min<int>(65 + static_cast<int>(frame), 69);
            EXPECT_EQ(samples[frame], source * 10 + static_cast<int>(channel) - 300)
                << "channel " << channel << ", frame " << frame;
        }
    }
}

} // namespace
