// PCM through the exported entry points and back, for every input width and a few channel
// layouts: the images' headers field by field, the blocks the same as the core's encoder gives,
// and the decoded sound within an error bound of the input.
#include "ksm_codec/entry_points.hpp"
#include "mss32/adpcm_encoder.hpp"
#include "mss32/ima_adpcm.hpp"
#include "mss32_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t test_sample_rate = 22050;

enum class Signal { sine, noise };

struct RoundTripCase {
    Signal signal;
    std::uint32_t bits;
    std::size_t channels;
};

std::string case_name(const testing::TestParamInfo<RoundTripCase>& info) {
    return std::string(info.param.signal == Signal::sine ? "Sine" : "Noise") +
           std::to_string(info.param.bits) + "Bit" + std::to_string(info.param.channels) + "Ch";
}

bool has_id(const std::vector<std::uint8_t>& image, std::size_t offset, const char* id) {
    return image.size() >= offset + 4 && std::memcmp(image.data() + offset, id, 4) == 0;
}

std::vector<std::uint8_t> take_image(void* image, std::uint32_t image_bytes) {
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    std::vector<std::uint8_t> copy(bytes, bytes + image_bytes);
    AIL_mem_free_lock(image);
    return copy;
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ThroughTheEntryPoints) {
    const RoundTripCase& c = GetParam();
    constexpr std::size_t frame_count = 3000; // not a whole number of blocks
    std::vector<std::int16_t> reference = c.signal == Signal::sine
                                              ? sine_frames(frame_count, c.channels, 12000)
                                              : noise_frames(frame_count, c.channels, 8000, 99);
    const std::vector<std::uint8_t> input = pcm_bytes(reference, c.bits);
    if (c.bits == 8) {
        // What 8 bits carry of each sample is the judge's reference.
        for (std::int16_t& sample : reference) {
            sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(sample) & 0xFF00U);
        }
    }

    const SoundInfo pcm_info =
        pcm_record(input.data(), input.size(), c.bits, c.channels, test_sample_rate);
    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    ASSERT_NE(AIL_compress_ADPCM(&pcm_info, &image, &image_bytes), 0);
    const std::vector<std::uint8_t> adpcm_image = take_image(image, image_bytes);

    const std::size_t block_count = (frame_count + 64) / 65;
    const std::size_t block_align = 36 * c.channels;
    const std::size_t data_bytes = block_count * block_align;
    ASSERT_EQ(adpcm_image.size(), 60 + data_bytes);
    EXPECT_TRUE(has_id(adpcm_image, 0, "RIFF"));
    EXPECT_EQ(le32_at(adpcm_image, 4), adpcm_image.size() - 8);
    EXPECT_TRUE(has_id(adpcm_image, 8, "WAVE"));
    EXPECT_TRUE(has_id(adpcm_image, 12, "fmt "));
    EXPECT_EQ(le32_at(adpcm_image, 16), 20U);
    EXPECT_EQ(le16_at(adpcm_image, 20), 0x11U);
    EXPECT_EQ(le16_at(adpcm_image, 22), c.channels);
    EXPECT_EQ(le32_at(adpcm_image, 24), test_sample_rate);
    EXPECT_EQ(le32_at(adpcm_image, 28),
              std::lround(test_sample_rate * static_cast<double>(block_align) / 65));
    EXPECT_EQ(le16_at(adpcm_image, 32), block_align);
    EXPECT_EQ(le16_at(adpcm_image, 34), 4U);
    EXPECT_EQ(le16_at(adpcm_image, 36), 2U);
    EXPECT_EQ(le16_at(adpcm_image, 38), 65U);
    EXPECT_TRUE(has_id(adpcm_image, 40, "fact"));
    EXPECT_EQ(le32_at(adpcm_image, 44), 4U);
    EXPECT_EQ(le32_at(adpcm_image, 48), frame_count);
    EXPECT_TRUE(has_id(adpcm_image, 52, "data"));
    EXPECT_EQ(le32_at(adpcm_image, 56), data_bytes);

    // The exported call, on every core, writes exactly what the core's encoder writes on one
    // thread.
    const std::vector<std::uint8_t> blocks(adpcm_image.begin() + 60, adpcm_image.end());
    std::vector<std::uint8_t> core_blocks(data_bytes);
    encode_adpcm_blocks({input.data(), frame_count, c.channels, c.bits / 8}, core_blocks.data(), 1);
    EXPECT_EQ(blocks, core_blocks);

    const SoundInfo adpcm_info =
        adpcm_record(blocks.data(), blocks.size(), c.channels, test_sample_rate);
    ASSERT_NE(AIL_decompress_ADPCM(&adpcm_info, &image, &image_bytes), 0);
    const std::vector<std::uint8_t> pcm_image = take_image(image, image_bytes);
    const std::size_t decoded_bytes = block_count * 65 * 2 * c.channels;
    ASSERT_EQ(pcm_image.size(), 44 + decoded_bytes);
    EXPECT_TRUE(has_id(pcm_image, 0, "RIFF"));
    EXPECT_EQ(le32_at(pcm_image, 4), pcm_image.size() - 8);
    EXPECT_TRUE(has_id(pcm_image, 8, "WAVE"));
    EXPECT_TRUE(has_id(pcm_image, 12, "fmt "));
    EXPECT_EQ(le32_at(pcm_image, 16), 16U);
    EXPECT_EQ(le16_at(pcm_image, 20), 1U);
    EXPECT_EQ(le16_at(pcm_image, 22), c.channels);
    EXPECT_EQ(le32_at(pcm_image, 24), test_sample_rate);
    EXPECT_EQ(le32_at(pcm_image, 28), test_sample_rate * 2 * c.channels);
    EXPECT_EQ(le16_at(pcm_image, 32), 2 * c.channels);
    EXPECT_EQ(le16_at(pcm_image, 34), 16U);
    EXPECT_TRUE(has_id(pcm_image, 36, "data"));
    EXPECT_EQ(le32_at(pcm_image, 40), decoded_bytes);

    // The padding repeats the last frame, so it is judged against that frame held.
    const std::vector<std::int16_t> decoded = pcm16_wave_samples(pcm_image);
    std::vector<std::int16_t> held = reference;
    while (held.size() < decoded.size()) {
        held.insert(held.end(), reference.end() - static_cast<long>(c.channels), reference.end());
    }
    const double snr = snr_db(held, decoded);
    const int max_error = max_abs_difference(held, decoded);
    // Bounds for the plain greedy coder, which any better encoder also meets; the largest
    // errors come where the step size is still ramping up from the first block's index 0.
    if (c.signal == Signal::sine) {
        EXPECT_GT(snr, 30.0);
        EXPECT_LT(max_error, 8000);
    } else {
        EXPECT_GT(snr, 12.0);
        EXPECT_LT(max_error, 16000);
    }
    RecordProperty("snr_db", std::to_string(snr));
}

std::vector<RoundTripCase> all_cases() {
    std::vector<RoundTripCase> cases;
    for (Signal signal : {Signal::sine, Signal::noise}) {
        for (std::uint32_t bits : {8U, 16U, 24U, 32U}) {
            for (std::size_t channels : {1U, 2U, 5U}) {
                cases.push_back({signal, bits, channels});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WidthsAndLayouts, RoundTrip, testing::ValuesIn(all_cases()), case_name);

} // namespace

namespace {

// Images of 2 MiB and more come from another allocation path; they must decode the same and be
// released by AIL_mem_free_lock like the small ones.
TEST(LargeImage, DecodesLikeBlockByBlock) {
    std::mt19937 random(5);
    constexpr std::size_t channels = 2;
    constexpr std::size_t block_count = 20000; // about 5 MiB decoded
    const std::vector<std::uint8_t> blocks = random_blocks(random, block_count, channels);
    const std::vector<std::int16_t> decoded = decode_through_library(blocks, channels);
    ASSERT_EQ(decoded.size(), block_count * 65 * channels);
    std::vector<std::int16_t> block_frames(65 * channels);
    for (std::size_t block = 0; block < block_count; block += 997) {
        decode_adpcm_block(blocks.data() + block * 36 * channels, 36 * channels, channels,
                           block_frames.data());
        ASSERT_TRUE(std::equal(block_frames.begin(), block_frames.end(),
                               decoded.begin() + static_cast<long>(block * 65 * channels)))
            << "block " << block;
    }
}

} // namespace
