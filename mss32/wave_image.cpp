#include "wave_image.hpp"

#include "adpcm_encoder.hpp"
#include "ima_adpcm.hpp"
#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/little_endian.hpp"
#include "ksm_platform/whole_sound_memory.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <vector>

// Decoded samples are stored straight into the image, which is only right where int16 is
// little-endian in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::size_t riff_form_offset = 8;
constexpr std::size_t fmt_id_offset = 12;
constexpr std::size_t fmt_size_offset = 16;
constexpr std::size_t format_tag_offset = 20;
constexpr std::size_t channel_count_offset = 22;
constexpr std::size_t sample_rate_offset = 24;
constexpr std::size_t bytes_per_second_offset = 28;
constexpr std::size_t bits_per_sample_offset = 34;
constexpr std::size_t adpcm_extra_size_offset = 36;
constexpr std::size_t adpcm_frames_per_block_offset = 38;
constexpr std::size_t adpcm_fact_id_offset = 40;
constexpr std::size_t adpcm_fact_size_offset = 44;
constexpr std::size_t adpcm_fact_frames_offset = 48;
constexpr std::size_t adpcm_data_id_offset = 52;
constexpr std::size_t pcm_data_id_offset = 36;

constexpr std::uint16_t format_tag_pcm = 1;
constexpr std::uint16_t format_tag_ima_adpcm = 0x11;
constexpr std::uint32_t adpcm_fmt_bytes = 20;
constexpr std::uint32_t pcm_fmt_bytes = 16;
constexpr std::uint16_t adpcm_extra_bytes = 2;
constexpr std::uint32_t fact_bytes = 4;
constexpr std::uint16_t adpcm_bits_per_sample = 4;
constexpr std::uint16_t pcm_bits_per_sample = 16;

void write_id(std::uint8_t* at, const char (&id)[5]) {
    std::memcpy(at, id, 4);
}

std::uint32_t saturate_u32(std::uint64_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

WaveImage allocate_image(std::size_t size) {
    return {static_cast<std::uint8_t*>(allocate_whole_sound(size)), size};
}

// The RIFF header and the fmt fields every WAVE file shares; the caller writes the rest.
void write_riff_header(const WaveImage& image, std::uint32_t fmt_bytes, std::uint16_t format_tag,
                       std::size_t channel_count, std::uint32_t sample_rate,
                       std::uint32_t bytes_per_second, std::size_t block_align,
                       std::uint16_t bits_per_sample) {
    write_id(image.bytes, "RIFF");
    write_u32_le(image.bytes + riff_size_offset, static_cast<std::uint32_t>(image.size - 8));
    write_id(image.bytes + riff_form_offset, "WAVE");
    write_id(image.bytes + fmt_id_offset, "fmt ");
    write_u32_le(image.bytes + fmt_size_offset, fmt_bytes);
    write_u16_le(image.bytes + format_tag_offset, format_tag);
    write_u16_le(image.bytes + channel_count_offset, static_cast<std::uint16_t>(channel_count));
    write_u32_le(image.bytes + sample_rate_offset, sample_rate);
    write_u32_le(image.bytes + bytes_per_second_offset, bytes_per_second);
    write_u16_le(image.bytes + block_align_offset, static_cast<std::uint16_t>(block_align));
    write_u16_le(image.bytes + bits_per_sample_offset, bits_per_sample);
}

// Decodes the blocks from `first_block` up to `end_block` (the last one possibly partial).
void decode_blocks(const std::uint8_t* adpcm, std::size_t adpcm_bytes, std::size_t channel_count,
                   std::size_t first_block, std::size_t end_block, std::int16_t* samples) {
    const std::size_t block_bytes = adpcm_block_bytes_per_channel * channel_count;
    const std::size_t block_samples = adpcm_frames_per_block * channel_count;
    for (std::size_t block = first_block; block < end_block; ++block) {
        const std::size_t offset = block * block_bytes;
        decode_adpcm_block(adpcm + offset, std::min(block_bytes, adpcm_bytes - offset),
                           channel_count, samples + block * block_samples);
    }
}

// Blocks decode independently, so a large input is split into one run of blocks per core; small
// ones are not worth a thread's start.
void decode_all_blocks(const std::uint8_t* adpcm, std::size_t adpcm_bytes,
                       std::size_t channel_count, std::int16_t* samples) {
    constexpr std::size_t blocks_per_thread_at_least = 4096;
    const std::size_t block_bytes = adpcm_block_bytes_per_channel * channel_count;
    const std::size_t block_count = (adpcm_bytes + block_bytes - 1) / block_bytes;
    const std::size_t run_count =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                std::max<std::size_t>(block_count / blocks_per_thread_at_least, 1));
    const auto run_start = [&](std::size_t run) { return block_count * run / run_count; };
    std::vector<std::thread> helpers;
    for (std::size_t run = 1; run < run_count; ++run) {
        try {
            helpers.emplace_back(decode_blocks, adpcm, adpcm_bytes, channel_count, run_start(run),
                                 run_start(run + 1), samples);
        } catch (const std::exception&) {
            // No thread to be had: this one decodes the run itself.
            decode_blocks(adpcm, adpcm_bytes, channel_count, run_start(run), run_start(run + 1),
                          samples);
        }
    }
    decode_blocks(adpcm, adpcm_bytes, channel_count, 0, run_start(1), samples);
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

} // namespace

WaveImage build_compression_image(const PcmView& pcm, std::uint32_t sample_rate) {
    const std::size_t size =
        static_cast<std::size_t>(compression_image_bytes(pcm.frame_count, pcm.channel_count));
    const WaveImage image = allocate_image(size);
    if (image.bytes == nullptr) {
        return {};
    }
    const std::size_t block_align = adpcm_block_bytes_per_channel * pcm.channel_count;
    // Rounded to nearest: players show this field as the stream's bit rate.
    const std::uint64_t bytes_per_second =
        (std::uint64_t{sample_rate} * block_align + adpcm_frames_per_block / 2) /
        adpcm_frames_per_block;
    write_riff_header(image, adpcm_fmt_bytes, format_tag_ima_adpcm, pcm.channel_count, sample_rate,
                      saturate_u32(bytes_per_second), block_align, adpcm_bits_per_sample);
    write_u16_le(image.bytes + adpcm_extra_size_offset, adpcm_extra_bytes);
    write_u16_le(image.bytes + adpcm_frames_per_block_offset,
                 static_cast<std::uint16_t>(adpcm_frames_per_block));
    write_id(image.bytes + adpcm_fact_id_offset, "fact");
    write_u32_le(image.bytes + adpcm_fact_size_offset, fact_bytes);
    write_u32_le(image.bytes + adpcm_fact_frames_offset,
                 static_cast<std::uint32_t>(pcm.frame_count));
    write_id(image.bytes + adpcm_data_id_offset, "data");
    write_u32_le(image.bytes + compression_data_size_offset,
                 static_cast<std::uint32_t>(size - compression_header_bytes));
    try {
        encode_adpcm_blocks(pcm, image.bytes + compression_header_bytes);
    } catch (const std::bad_alloc&) {
        std::free(image.bytes);
        return {};
    }
    return image;
}

WaveImage build_decompression_image(const std::uint8_t* adpcm, std::size_t adpcm_bytes,
                                    std::size_t channel_count, std::uint32_t sample_rate) {
    const std::size_t size =
        static_cast<std::size_t>(decompression_image_bytes(adpcm_bytes, channel_count));
    const WaveImage image = allocate_image(size);
    if (image.bytes == nullptr) {
        return {};
    }
    const std::size_t frame_bytes = decompression_bytes_per_sample * channel_count;
    write_riff_header(image, pcm_fmt_bytes, format_tag_pcm, channel_count, sample_rate,
                      saturate_u32(std::uint64_t{sample_rate} * frame_bytes), frame_bytes,
                      pcm_bits_per_sample);
    write_id(image.bytes + pcm_data_id_offset, "data");
    write_u32_le(image.bytes + decompression_data_size_offset,
                 static_cast<std::uint32_t>(size - decompression_header_bytes));

    decode_all_blocks(adpcm, adpcm_bytes, channel_count,
                      reinterpret_cast<std::int16_t*>(image.bytes + decompression_header_bytes));
    return image;
}
