#include "codec/sound_info.hpp"
#include "convert/raw_adpcm.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The tool refuses inputs whose decoded wave would not fit a RIFF file before it reads them, so
// its size rule must be the codec's, partial final blocks included.
TEST(DecodedWaveBytes, AgreesWithTheCodecsImage) {
    const std::vector<std::uint8_t> blocks(3 * 72 + 71, 0x5a);
    for (const std::uint32_t channels : {1u, 2u}) {
        for (std::uint32_t length = 1; length <= blocks.size(); ++length) {
            SoundInfo info{};
            info.format_tag = 17;
            info.data = blocks.data();
            info.data_bytes = length;
            info.sample_rate = 44100;
            info.bits_per_sample = 4;
            info.channel_count = channels;
            info.block_bytes = 36 * channels;
            void* image = nullptr;
            std::uint32_t image_bytes = 0;
            ASSERT_NE(AIL_decompress_ADPCM(&info, &image, &image_bytes), 0);
            EXPECT_EQ(decoded_wave_bytes(length, channels), image_bytes)
                << length << " bytes, " << channels << " channels";
            AIL_mem_free_lock(image);
        }
    }
}

} // namespace
