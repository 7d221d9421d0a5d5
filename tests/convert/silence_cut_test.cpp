/*
 * Checks silence_cut on 16-bit PCM wave images with a 44-byte header. It shortens an image only
 * when the samples end in a run of at least 4096 zero bytes. It then keeps the sound, rounded up
 * to whole frames, plus 8 bytes. It rewrites the size fields at offsets 4 and 40 and leaves every
 * sample byte in the buffer as it was.
 */
#include "convert/silence_cut.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

namespace {

// A canonical 16-bit PCM wave image whose data is the given pieces: each a byte value and count.
struct Piece {
    std::uint8_t value;
    std::size_t count;
};

// Concatenates the pieces into the data bytes; block_align / 2 is the channel count because each
// sample takes two bytes.
Bytes wave_image(std::uint16_t block_align, std::initializer_list<Piece> pieces) {
    Bytes samples;
    for (const Piece& piece : pieces) {
        samples.insert(samples.end(), piece.count, piece.value);
    }
    WaveLayout layout;
    layout.channels = block_align / 2u;
    layout.samples = samples;
    return make_wave(layout);
}

struct CutCase {
    const char* name;
    Bytes image;
    std::size_t expected_length; // 0: the whole image, untouched
};

class SilenceCut : public testing::TestWithParam<CutCase> {};

TEST_P(SilenceCut, CutsOnlyTrailingSilence) {
    Bytes image = GetParam().image;
    const Bytes original = image;
    const std::size_t written = silence_cut(image.data(), image.size());
    if (GetParam().expected_length == 0) {
        EXPECT_EQ(written, image.size());
        EXPECT_EQ(image, original);
        return;
    }
    EXPECT_EQ(written, GetParam().expected_length);
    // The RIFF size counts from offset 8 and the data size from offset 44, so both must add up to
    // the returned length.
    EXPECT_EQ(le32_at(image, 4) + 8, written);
    EXPECT_EQ(le32_at(image, 40) + 44, written);
    EXPECT_TRUE(std::equal(image.begin() + 44, image.end(), original.begin() + 44));
}

// Worked case: 1001 sound bytes with 4-byte frames round up to 1004, giving 44 + 1004 + 8. A run
// of 0xff bytes counts as sound, so it is never cut.
INSTANTIATE_TEST_SUITE_P(
    Table, SilenceCut,
    testing::Values(
        CutCase{"NoSilence", wave_image(4, {{7, 10000}}), 0},
        CutCase{"TrailingRunTooShort", wave_image(4, {{7, 6000}, {0, 4095}}), 0},
        CutCase{"ShortRunsAnywhere", wave_image(4, {{7, 100}, {0, 4095}, {7, 1}, {0, 4095}}), 0},
        CutCase{"RunOfExactly4096AtTheEnd", wave_image(4, {{7, 6000}, {0, 4096}}), 44 + 6000 + 8},
        CutCase{"LongTrailingRun", wave_image(4, {{7, 6000}, {0, 50000}}), 44 + 6000 + 8},
        CutCase{"SilenceAtTheStartStays", wave_image(4, {{0, 8000}, {7, 100}}), 0},
        CutCase{"SilenceInTheMiddleStays", wave_image(4, {{7, 100}, {0, 8000}, {7, 100}}), 0},
        CutCase{"MiddleAndTrailing", wave_image(2, {{7, 100}, {0, 8000}, {7, 100}, {0, 4100}}),
                44 + 8200 + 8},
        CutCase{"OddOffsetRoundsUpToAWholeFrame", wave_image(4, {{7, 1001}, {0, 5000}}),
                44 + 1004 + 8},
        CutCase{"AllSilent", wave_image(4, {{0, 5000}}), 44 + 8},
        CutCase{"ImageShorterThan4096", wave_image(4, {{0, 4000}}), 0},
        CutCase{"SamplesOfMinusOneAreSound", wave_image(2, {{7, 2}, {0xff, 9000}}), 0}),
    [](const testing::TestParamInfo<CutCase>& param_info) { return param_info.param.name; });

// The cut follows the RIFF size, so 100 sound bytes past it do not hide the trailing silence. The
// truncated image still ends in 5000 zero bytes, enough to cut, and a length of 20 is shorter than
// the header and comes back unchanged.
TEST(SilenceCutExtent, FollowsTheRiffSizeNotTheBuffer) {
    Bytes image = wave_image(4, {{7, 1000}, {0, 5000}});
    const std::size_t riff_length = image.size();
    image.resize(riff_length + 100, 7); // bytes past the RIFF size are not the image's
    EXPECT_EQ(silence_cut(image.data(), image.size()), 44 + 1000 + 8);

    Bytes truncated = wave_image(4, {{7, 1000}, {0, 7000}});
    truncated.erase(truncated.end() - 2000, truncated.end()); // ends before the RIFF size says
    EXPECT_EQ(silence_cut(truncated.data(), truncated.size()), 44 + 1000 + 8);
    EXPECT_EQ(silence_cut(truncated.data(), 20), 20u);
}

} // namespace
