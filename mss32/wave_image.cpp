/*
 * Builds the two WAVE images in one allocation each. The compression path fills in the RIFF and
 * format header, the two-byte format extra, the fact chunk and the data chunk header, and then has
 * encode_adpcm_blocks fill the data area. The decompression path writes a plain PCM header and
 * then decodes the ADPCM blocks straight into the data area. That decoding may be split into runs
 * of blocks on helper threads, which are all joined before the image is returned.
 */
#include "mss32/wave_image.hpp"

#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/riff_wave.hpp"
#include "ksm_platform/whole_sound_memory.hpp"
#include "mss32/adpcm_encoder.hpp"
#include "mss32/ima_adpcm.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>
#include <vector>

// Decoded samples are stored straight into the image, which is only right where int16 is
// little-endian in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::uint16_t adpcm_bits_per_sample = 4;
constexpr std::uint16_t pcm_bits_per_sample = 16;
// IMA ADPCM's format chunk ends in 2 extra bytes: the frames per block.
constexpr std::uint16_t adpcm_format_extra_bytes = 2;

// Header fields are 32 bits wide, so a 64-bit product above 4294967295 is stored as that maximum
// rather than wrapping to a small rate.
std::uint32_t saturate_u32(std::uint64_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// On failure allocate_whole_sound's null comes back with `size` still set, so callers test `data`
// and return an empty image instead.
WaveImage allocate_image(std::size_t size) {
    return {static_cast<std::uint8_t*>(allocate_whole_sound(size)), size};
}

// Decodes the blocks from `first_block` up to `end_block` (the last one possibly partial).
void decode_blocks(const std::uint8_t* adpcm, std::size_t adpcm_bytes, std::size_t channel_count,
                   std::size_t first_block, std::size_t end_block, std::int16_t* samples) {
    const std::size_t block_bytes = adpcm_block_bytes_per_channel * channel_count;
    const std::size_t block_samples = adpcm_frames_per_block * channel_count;
    // Callers pass only blocks below the rounded-up block count, so `offset` stays below
    // `adpcm_bytes`. The min then gives the final partial block only the bytes that exist.
    for (std::size_t block = first_block; block < end_block; ++block) {
        const std::size_t offset = block * block_bytes;
        decode_adpcm_block(adpcm + offset, std::min(block_bytes, adpcm_bytes - offset),
                           channel_count, samples + block * block_samples);
    }
}

// Blocks decode independently, so a large input is split into one run of blocks per thread;
// small ones are not worth a thread's start.
void decode_all_blocks(const std::uint8_t* adpcm, std::size_t adpcm_bytes,
                       std::size_t channel_count, std::size_t thread_count, std::int16_t* samples) {
    constexpr std::size_t blocks_per_thread_at_least = 4096;
    const std::size_t block_bytes = adpcm_block_bytes_per_channel * channel_count;
    // Rounded up so a trailing partial block is decoded too: 2 whole blocks plus 1 byte count as
    // 3.
    const std::size_t block_count = (adpcm_bytes + block_bytes - 1) / block_bytes;
    // Keeps each run near 4096 blocks or more, and never below one run even for a zero
    // `thread_count`. For example, 10000 blocks on 8 threads give 10000/4096 = 2 runs.
    const std::size_t run_count = std::clamp<std::size_t>(
        thread_count, 1, std::max<std::size_t>(block_count / blocks_per_thread_at_least, 1));
    // Even split by proportion: with 10000 blocks in 2 runs, the boundaries are 0, 5000 and 10000.
    const auto run_start = [&](std::size_t run) { return block_count * run / run_count; };
    std::vector<std::thread> helpers;
    // Run 0 is left to this thread and decoded only after the helpers have started, so all runs
    // overlap.
    for (std::size_t run = 1; run < run_count; ++run) {
        // Covers both a thread that cannot be started and a failed growth of `helpers`.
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
    // Every helper writes into the image, so all must finish before it is returned.
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

} // namespace

WaveImage build_compression_image(const PcmView& pcm, std::uint32_t sample_rate,
                                  std::size_t thread_count) {
    const std::size_t size =
        static_cast<std::size_t>(compression_image_bytes(pcm.frame_count, pcm.channel_count));
    const WaveImage image = allocate_image(size);
    if (image.data == nullptr) {
        return {};
    }
    const std::size_t block_align = adpcm_block_bytes_per_channel * pcm.channel_count;
    // Rounded to nearest: players show this field as the stream's bit rate.
    const std::uint64_t bytes_per_second =
        (std::uint64_t{sample_rate} * block_align + adpcm_frames_per_block / 2) /
        adpcm_frames_per_block;
    write_riff_and_format(image.data, static_cast<std::uint32_t>(size), compression_format_bytes,
                          {wave_format_ima_adpcm, static_cast<std::uint16_t>(pcm.channel_count),
                           sample_rate, saturate_u32(bytes_per_second),
                           static_cast<std::uint16_t>(block_align), adpcm_bits_per_sample});
    // The extra-size field lies inside the format fields, and the frames-per-block value follows
    // it two bytes later.
    std::uint8_t* const format_extra = image.data + format_fields_offset + format_extra_size_field;
    write_u16_le(format_extra, adpcm_format_extra_bytes);
    write_u16_le(format_extra + 2, static_cast<std::uint16_t>(adpcm_frames_per_block));
    std::uint8_t* const fact = image.data + compression_fact_chunk_offset;
    write_chunk_header(fact, "fact", compression_fact_bytes);
    // The frame count is stored in 32 bits, keeping only its low bits.
    write_u32_le(fact + chunk_header_bytes, static_cast<std::uint32_t>(pcm.frame_count));
    write_chunk_header(image.data + compression_data_chunk_offset, "data",
                       static_cast<std::uint32_t>(size - compression_header_bytes));
    // Only allocation failure inside the encoder is turned into an empty result. The image is
    // freed with std::free, matching how callers release it.
    try {
        encode_adpcm_blocks(pcm, image.data + compression_header_bytes, thread_count);
    } catch (const std::bad_alloc&) {
        std::free(image.data);
        return {};
    }
    return image;
}

WaveImage build_decompression_image(const std::uint8_t* adpcm, std::size_t adpcm_bytes,
                                    std::size_t channel_count, std::uint32_t sample_rate,
                                    std::size_t thread_count) {
    const std::size_t size =
        static_cast<std::size_t>(decompression_image_bytes(adpcm_bytes, channel_count));
    const WaveImage image = allocate_image(size);
    if (image.data == nullptr) {
        return {};
    }
    const std::size_t frame_bytes = decompression_bytes_per_sample * channel_count;
    // Uncompressed byte rate is simply sample_rate times frame_bytes, saturated to 32 bits like
    // the ADPCM rate.
    write_riff_and_format(image.data, static_cast<std::uint32_t>(size), plain_format_bytes,
                          {wave_format_pcm, static_cast<std::uint16_t>(channel_count), sample_rate,
                           saturate_u32(std::uint64_t{sample_rate} * frame_bytes),
                           static_cast<std::uint16_t>(frame_bytes), pcm_bits_per_sample});
    write_chunk_header(image.data + decompression_data_chunk_offset, "data",
                       static_cast<std::uint32_t>(size - decompression_header_bytes));

    // Decoded samples land in the image right after the header, which is laid out by
    // decompression_header_bytes.
    decode_all_blocks(adpcm, adpcm_bytes, channel_count, thread_count,
                      reinterpret_cast<std::int16_t*>(image.data + decompression_header_bytes));
    return image;
}
