#include "mss32_test_support.hpp"

#include "ksm_codec/sound_info.hpp"

#include <gtest/gtest.h>

std::vector<std::uint8_t> random_blocks(std::mt19937& random, std::size_t block_count,
                                        std::size_t channel_count) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> step_index(0, 88);
    std::vector<std::uint8_t> blocks(block_count * 36 * channel_count);
    for (std::uint8_t& value : blocks) {
        value = static_cast<std::uint8_t>(byte(random));
    }
    for (std::size_t block = 0; block < block_count; ++block) {
        for (std::size_t channel = 0; channel < channel_count; ++channel) {
            std::uint8_t* header = &blocks[block * 36 * channel_count + 4 * channel];
            header[2] = static_cast<std::uint8_t>(step_index(random));
            header[3] = 0;
        }
    }
    return blocks;
}

std::vector<std::int16_t> decode_through_library(const std::vector<std::uint8_t>& blocks,
                                                 std::size_t channel_count) {
    SoundInfo info{};
    info.format_tag = 0x11;
    info.data = blocks.data();
    info.data_bytes = static_cast<std::uint32_t>(blocks.size());
    info.sample_rate = 22050;
    info.bits_per_sample = 4;
    info.channel_count = static_cast<std::uint32_t>(channel_count);
    info.block_bytes = static_cast<std::uint32_t>(36 * channel_count);
    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    EXPECT_NE(AIL_decompress_ADPCM(&info, &image, &image_bytes), 0);
    if (image == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    std::vector<std::int16_t> samples =
        pcm16_wave_samples(std::vector<std::uint8_t>(bytes, bytes + image_bytes));
    AIL_mem_free_lock(image);
    return samples;
}
