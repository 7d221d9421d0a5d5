// The search encoder against the plain greedy encoder and the standard decoder written in the
// test: never worse on any block, clearly better overall, exact at full scale, and the same bytes
// on any number of threads. How sox reads its stream is in tests/peers/.
#include "mss32/adpcm_encoder.hpp"
#include "mss32/block_search.hpp"
#include "mss32/greedy_blocks.hpp"
#include "search_agreement.hpp"
#include "support/reference_ima.hpp"
#include "support/signals.hpp"
#include "support/synthetic_sound.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The threads a machine with a few cores gives the encoder.
constexpr std::size_t usual_thread_count = 4;

std::vector<std::uint8_t> encode(const std::vector<std::int16_t>& frames, std::size_t channel_count,
                                 std::size_t thread_count = usual_thread_count) {
    const std::size_t frame_count = frames.size() / channel_count;
    const Bytes bytes = pcm16_bytes(frames);
    std::vector<std::uint8_t> blocks(block_count(frame_count) * block_bytes_per_channel *
                                     channel_count);
    encode_adpcm_blocks({bytes.data(), frame_count, channel_count, 2}, blocks.data(), thread_count);
    return blocks;
}

double total(const std::vector<std::int64_t>& errors) {
    double sum = 0;
    for (const std::int64_t error : errors) {
        sum += static_cast<double>(error);
    }
    return sum;
}

struct SignalCase {
    const char* name;
    std::size_t channel_count;
    std::function<std::vector<std::int16_t>()> frames;
    double least_gain_db; // over the greedy encoder, on the whole signal
};

std::string case_name(const testing::TestParamInfo<SignalCase>& info) {
    return info.param.name;
}

// The gains asked for lie well below what the search reaches on these signals (from under 2 dB
// on white noise and the sweep to well over 10 dB on the synthetic sounds, whose attacks and
// pitch pulses the greedy quantiser follows badly), so that a search that has stopped working
// fails while tuning it for speed does not.
const SignalCase signal_cases[] = {
    {"MusicStereo", 2, [] { return music_like_frames(44100, 2, 1); }, 3},
    {"SpeechMono", 1, [] { return speech_like_frames(44100, 1, 2); }, 3},
    {"MusicThreeChannels", 3, [] { return music_like_frames(8000, 3, 3); }, 3},
    {"Sine", 2, [] { return sine_frames(20000, 2, 12000); }, 2},
    {"WhiteNoise", 1, [] { return noise_frames(20000, 1, 8000, 4); }, 1},
    {"RandomWalk", 1, [] { return random_walk_frames(20000, 5); }, 3},
    {"FullScaleSquare", 1, [] { return square_frames(20000, 100); }, 3},
    {"FullScaleNyquistSquare", 1, [] { return square_frames(5000, 2); }, 1},
    {"FullScaleSweep", 1, [] { return sweep_frames(44100); }, 1},
    {"Silence", 2, [] { return std::vector<std::int16_t>(2 * 5000, 0); }, 0},
};

class EncoderVersusGreedy : public testing::TestWithParam<SignalCase> {};

// Per block rather than overall: a block is coded from its header alone, so a search that let a
// single block slip would show here even when the sum looks fine. The padded frames are the ones
// compared, since they are what the encoder is given.
TEST_P(EncoderVersusGreedy, NeverWorseOnAnyBlockAndBetterOverall) {
    const SignalCase& c = GetParam();
    const std::vector<std::int16_t> frames = c.frames();
    const std::vector<std::int16_t> padded = padded_frames(frames, c.channel_count);
    const std::vector<std::uint8_t> ours = encode(frames, c.channel_count);
    const std::vector<std::uint8_t> greedy = reference_greedy_encode(frames, c.channel_count);
    ASSERT_EQ(ours.size(), greedy.size());

    const std::vector<std::int64_t> our_errors =
        block_squared_errors(padded, reference_decode(ours, c.channel_count), c.channel_count);
    const std::vector<std::int64_t> greedy_errors =
        block_squared_errors(padded, reference_decode(greedy, c.channel_count), c.channel_count);
    for (std::size_t i = 0; i < our_errors.size(); ++i) {
        ASSERT_LE(our_errors[i], greedy_errors[i])
            << "block " << i / c.channel_count << ", channel " << i % c.channel_count;
    }
    // An error below one (silence) counts as one.
    const double gain_db =
        10 * std::log10(std::max(total(greedy_errors), 1.0) / std::max(total(our_errors), 1.0));
    EXPECT_GE(gain_db, c.least_gain_db);

    // The header holds the exact first sample, a valid step index and a zero byte.
    const std::size_t block_bytes = block_bytes_per_channel * c.channel_count;
    for (std::size_t block = 0; block < ours.size() / block_bytes; ++block) {
        for (std::size_t channel = 0; channel < c.channel_count; ++channel) {
            const std::uint8_t* header = ours.data() + block * block_bytes + 4 * channel;
            EXPECT_EQ(static_cast<std::int16_t>(header[0] | (header[1] << 8)),
                      padded[block * frames_per_block * c.channel_count + channel]);
            EXPECT_LE(header[2], 88);
            EXPECT_EQ(header[3], 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, EncoderVersusGreedy, testing::ValuesIn(signal_cases), case_name);

// The search's own account of its error must be the standard decoder's, clamping included, or
// its choices rest on a decoder that does not exist. Checked on blocks that drive the predictor
// into the clamp and on blocks that need tiny and huge steps. A search given up on the way (no
// code beats zero) leaves its working memory as a new one: the next finds what a new one finds.
TEST(BlockSearch, FoundCodesDecodeToLessThanTheBoundAndNothingBeatsZero) {
    const std::vector<std::vector<std::int16_t>> signals = {
        square_frames(6500, 20), sweep_frames(6500), random_walk_frames(6500, 7),
        noise_frames(6500, 1, 32767, 8), music_like_frames(6500, 1, 9)};
    BlockSearchScratch scratch;
    for (const std::vector<std::int16_t>& signal : signals) {
        const std::vector<std::uint8_t> greedy = reference_greedy_encode(signal, 1);
        const std::vector<std::int64_t> greedy_errors =
            block_squared_errors(signal, reference_decode(greedy, 1), 1);
        std::size_t found = 0;
        for (std::size_t block = 0; block < greedy_errors.size(); ++block) {
            const std::int16_t* samples = signal.data() + block * frames_per_block;
            ChannelBlockCode code;
            ASSERT_FALSE(search_channel_block(samples, 0, scratch, code));
            if (!search_channel_block(samples, greedy_errors[block], scratch, code)) {
                continue;
            }
            ++found;
            const auto new_scratch = std::make_unique<BlockSearchScratch>();
            ChannelBlockCode new_code;
            ASSERT_TRUE(
                search_channel_block(samples, greedy_errors[block], *new_scratch, new_code));
            EXPECT_EQ(code.step_index, new_code.step_index) << "block " << block;
            EXPECT_EQ(code.nibbles, new_code.nibbles) << "block " << block;
            std::vector<std::uint8_t> one_block(block_bytes_per_channel, 0);
            one_block[0] = static_cast<std::uint8_t>(samples[0] & 0xFF);
            one_block[1] = static_cast<std::uint8_t>((samples[0] >> 8) & 0xFF);
            one_block[2] = code.step_index;
            for (std::size_t i = 0; i < code.nibbles.size(); ++i) {
                one_block[4 + i / 2] |= static_cast<std::uint8_t>(code.nibbles[i] << (4 * (i % 2)));
            }
            const std::vector<std::int16_t> expected(samples, samples + frames_per_block);
            const std::int64_t decoded_error =
                block_squared_errors(expected, reference_decode(one_block, 1), 1)[0];
            EXPECT_LT(decoded_error, greedy_errors[block]) << "block " << block;
            EXPECT_EQ(decoded_error, channel_block_squared_error(samples, code))
                << "block " << block;
        }
        EXPECT_GT(found, greedy_errors.size() / 2);
    }
}

// Every instruction set the build and the processor have must choose exactly the plain code's
// codes (the comparison is shared with the page module's check, which runs it in WebAssembly).
TEST(BlockSearch, EveryInstructionSetFindsTheSameCodes) {
    const SearchAgreement agreement = compare_search_instruction_sets();
    EXPECT_EQ(agreement.first_difference, "");
    EXPECT_GT(agreement.compared, 0U);
}

// At full scale the best code often holds the predictor on the 16-bit clamp while the step grows,
// with the largest magnitude, which the search's usual candidates never include. Without it the
// search stays about 4.5 dB below these floors.
TEST(EncoderFullScale, SquareWavesReachTheFloorsThatNeedTheClamp) {
    struct SquareCase {
        std::size_t period;
        double least_snr_db;
    };
    for (const SquareCase c : {SquareCase{100, 34}, SquareCase{441, 40}}) {
        const std::vector<std::int16_t> frames = square_frames(44100, c.period);
        const std::vector<std::int16_t> decoded = reference_decode(encode(frames, 1), 1);
        EXPECT_GE(snr_db(frames, decoded), c.least_snr_db) << "period " << c.period;
    }
}

// Shorter than a block, exactly one, one frame into the second, and two whole ones.
TEST(EncoderEdges, TinyInputsGiveWholePaddedBlocksNoWorseThanGreedy) {
    for (const std::size_t channel_count : {std::size_t{1}, std::size_t{2}}) {
        for (const std::size_t frame_count : {1U, 2U, 65U, 66U, 130U}) {
            SCOPED_TRACE(std::to_string(frame_count) + " frames, " + std::to_string(channel_count) +
                         " channels");
            const std::vector<std::int16_t> frames =
                noise_frames(frame_count, channel_count, 20000, 12);
            const std::vector<std::uint8_t> ours = encode(frames, channel_count);
            ASSERT_EQ(ours.size(),
                      block_count(frame_count) * block_bytes_per_channel * channel_count);
            const std::vector<std::int16_t> padded = padded_frames(frames, channel_count);
            const std::vector<std::int16_t> decoded = reference_decode(ours, channel_count);
            const std::vector<std::int64_t> our_errors =
                block_squared_errors(padded, decoded, channel_count);
            const std::vector<std::int64_t> greedy_errors = block_squared_errors(
                padded,
                reference_decode(reference_greedy_encode(frames, channel_count), channel_count),
                channel_count);
            for (std::size_t i = 0; i < our_errors.size(); ++i) {
                EXPECT_LE(our_errors[i], greedy_errors[i]);
            }
            for (std::size_t channel = 0; channel < channel_count; ++channel) {
                EXPECT_EQ(decoded[channel], frames[channel]);
            }
        }
    }
}

// The threads take batches of blocks as they come free, so which thread searches which block
// changes from run to run; the bytes must not. Long enough for many batches of blocks.
TEST(EncoderThreads, SameBytesForAnyThreadCount) {
    constexpr std::size_t channel_count = 2;
    const std::vector<std::int16_t> frames = music_like_frames(150000, channel_count, 13);
    const std::vector<std::uint8_t> one_thread = encode(frames, channel_count, 1);
    for (const std::size_t thread_count :
         {std::size_t{0}, std::size_t{2}, std::size_t{3}, usual_thread_count, std::size_t{16}}) {
        EXPECT_EQ(encode(frames, channel_count, thread_count), one_thread)
            << thread_count << " threads";
    }
}

// The greedy code is the baseline of every quality figure and the bound of the search: it must be
// exactly the plain encoder's, the step index carried across blocks and the last block padded.
// Channels are coded two at a time, and an odd one alone.
TEST(GreedyBlocks, CodeExactlyAsThePlainEncoder) {
    const struct {
        const char* name;
        std::vector<std::int16_t> frames;
        std::size_t channel_count;
    } cases[] = {
        {"mono sine, a partial last block", sine_frames(65 * 7 + 20, 1, 12000), 1},
        {"stereo noise", noise_frames(65 * 5, 2, 20000, 11), 2},
        {"three channels of noise, a partial last block", noise_frames(65 * 3 + 9, 3, 9000, 5), 3},
        {"full-scale square", square_frames(65 * 4, 40), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t frame_count = c.frames.size() / c.channel_count;
        const std::size_t blocks = block_count(frame_count);
        const Bytes bytes = pcm16_bytes(c.frames);
        std::vector<std::uint8_t> ours(blocks * block_bytes_per_channel * c.channel_count);
        std::vector<ImaChannelState> states(c.channel_count);
        encode_greedy_blocks({bytes.data(), frame_count, c.channel_count, 2}, 0, blocks,
                             states.data(), ours.data());
        EXPECT_EQ(ours, reference_greedy_encode(c.frames, c.channel_count));
    }
}

} // namespace
