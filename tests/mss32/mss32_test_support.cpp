/*
 * Builds the SoundInfo records that the library's calls take, with format tag 1 (PCM) or 17 (IMA
 * ADPCM), makes random ADPCM blocks whose headers a decoder accepts, and decodes blocks through
 * AIL_decompress_ADPCM. The decode path hands an ADPCM record to the library and reads the wave
 * image it returns with pcm16_wave_samples. It frees that image with AIL_mem_free_lock only after
 * the samples have been copied out.
 */
#include "mss32_test_support.hpp"

#include "ksm_codec/image_layout.hpp"

#include <gtest/gtest.h>

SoundInfo pcm_record(const void* samples, std::size_t byte_count, std::uint32_t bits,
                     std::size_t channel_count, std::uint32_t sample_rate) {
    SoundInfo info{};
    info.format_tag = 1;
    info.data = samples;
    info.data_bytes = static_cast<std::uint32_t>(byte_count);
    info.sample_rate = sample_rate;
    info.bits_per_sample = bits;
    info.channel_count = static_cast<std::uint32_t>(channel_count);
    // Frames from bytes: 400 bytes of 16-bit stereo give 400 / 2 / 2 = 100. bits must be a whole
    // number of bytes, at least 8.
    info.sample_count = static_cast<std::uint32_t>(byte_count / channel_count / (bits / 8));
    info.block_bytes = static_cast<std::uint32_t>(adpcm_block_bytes_per_channel * channel_count);
    return info;
}

SoundInfo adpcm_record(const void* blocks, std::size_t byte_count, std::size_t channel_count,
                       std::uint32_t sample_rate) {
    SoundInfo info{};
    info.format_tag = 17;
    info.data = blocks;
    info.data_bytes = static_cast<std::uint32_t>(byte_count);
    info.sample_rate = sample_rate;
    info.bits_per_sample = 4;
    info.channel_count = static_cast<std::uint32_t>(channel_count);
    info.sample_count = static_cast<std::uint32_t>(byte_count * channel_count * 2);
    info.block_bytes = static_cast<std::uint32_t>(adpcm_block_bytes_per_channel * channel_count);
    return info;
}

std::vector<std::uint8_t> random_blocks(std::mt19937& random, std::size_t block_count,
                                        std::size_t channel_count) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> step_index(0, 88);
    // All bytes are filled at random first, then each channel's header is fixed: the first sample
    // stays random, the step index is drawn from 0 to 88, and the reserved byte is zeroed. All
    // channels' headers sit together at the start of each block.
    std::vector<std::uint8_t> blocks(block_count * adpcm_block_bytes_per_channel * channel_count);
    for (std::uint8_t& value : blocks) {
        value = static_cast<std::uint8_t>(byte(random));
    }
    for (std::size_t block = 0; block < block_count; ++block) {
        for (std::size_t channel = 0; channel < channel_count; ++channel) {
            std::uint8_t* header = &blocks[block * adpcm_block_bytes_per_channel * channel_count +
                                           adpcm_header_bytes_per_channel * channel];
            header[2] = static_cast<std::uint8_t>(step_index(random));
            header[3] = 0;
        }
    }
    return blocks;
}

std::vector<std::int16_t> decode_through_library(const std::vector<std::uint8_t>& blocks,
                                                 std::size_t channel_count) {
    const SoundInfo info = adpcm_record(blocks.data(), blocks.size(), channel_count, 22050);
    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    EXPECT_NE(AIL_decompress_ADPCM(&info, &image, &image_bytes), 0);
    // A failed call is already reported by the EXPECT above; returning no samples makes the
    // caller's comparison fail without reading a null image.
    if (image == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    std::vector<std::int16_t> samples =
        pcm16_wave_samples(std::vector<std::uint8_t>(bytes, bytes + image_bytes));
    // The samples were copied out of the image above, so freeing it here leaves them intact.
    AIL_mem_free_lock(image);
    return samples;
}
