// The layout of IMA ADPCM blocks and of the two images the codec library hands out, and the
// rules for their sizes. The library builds its images by these rules; the tool finds the encoded
// data by them and refuses, before reading it, an input whose decoded image a RIFF file could not
// hold.
#pragma once

#include "ksm_codec/riff_wave.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Block geometry: per channel a 4-byte header holding the first frame's sample, then 64 coded
// samples whose nibbles come in 4-byte groups of 8 samples, the channels' groups interleaved.
inline constexpr std::size_t adpcm_frames_per_block = 65;
inline constexpr std::size_t adpcm_block_bytes_per_channel = 36;
inline constexpr std::size_t adpcm_header_bytes_per_channel = 4;
// The most channels whose block size fits the 16-bit block-alignment field of a wave header.
inline constexpr std::size_t adpcm_channel_count_max = 0xFFFF / adpcm_block_bytes_per_channel;
inline constexpr std::size_t adpcm_group_bytes = 4;
inline constexpr std::size_t adpcm_samples_per_group = 8;
inline constexpr std::size_t adpcm_groups_per_block =
    (adpcm_frames_per_block - 1) / adpcm_samples_per_group;

// Whole blocks needed for `frame_count` frames; the last one is padded.
constexpr std::uint64_t adpcm_block_count(std::uint64_t frame_count) {
    return (frame_count + adpcm_frames_per_block - 1) / adpcm_frames_per_block;
}

// Frames that `block_bytes` bytes of one block yield: the header sample, then 8 frames for each
// complete 4-byte group per channel; a fragment shorter than the headers yields nothing.
constexpr std::size_t adpcm_block_frame_count(std::size_t block_bytes, std::size_t channel_count) {
    const std::size_t header_bytes = adpcm_header_bytes_per_channel * channel_count;
    if (block_bytes < header_bytes) {
        return 0;
    }
    const std::size_t group_count = std::min(
        (block_bytes - header_bytes) / (adpcm_group_bytes * channel_count), adpcm_groups_per_block);
    return 1 + adpcm_samples_per_group * group_count;
}

// Frames that `adpcm_bytes` bytes of blocks decode to, a final partial block included.
constexpr std::uint64_t adpcm_decoded_frame_count(std::uint64_t adpcm_bytes,
                                                  std::size_t channel_count) {
    const std::size_t block_bytes = adpcm_block_bytes_per_channel * channel_count;
    return adpcm_bytes / block_bytes * adpcm_frames_per_block +
           adpcm_block_frame_count(static_cast<std::size_t>(adpcm_bytes % block_bytes),
                                   channel_count);
}

// Both images are whole RIFF WAVE files with the format chunk first (riff_wave.hpp); the 32-bit
// RIFF size bounds their length.
inline constexpr std::uint64_t riff_file_bytes_max = UINT32_MAX;

// The compression image: RIFF header, format chunk (IMA ADPCM: the 16 fields, then 2 extra bytes
// holding the frames per block), a fact chunk holding the frame count, then the data chunk, whose
// size stands at 56 and whose blocks begin at 60.
inline constexpr std::uint32_t compression_format_bytes = plain_format_bytes + 4;
inline constexpr std::size_t compression_fact_chunk_offset =
    format_fields_offset + compression_format_bytes;
inline constexpr std::uint32_t compression_fact_bytes = 4;
inline constexpr std::size_t compression_data_chunk_offset =
    compression_fact_chunk_offset + chunk_header_bytes + compression_fact_bytes;
inline constexpr std::size_t compression_data_size_offset =
    compression_data_chunk_offset + chunk_size_offset;
inline constexpr std::size_t compression_header_bytes =
    compression_data_chunk_offset + chunk_header_bytes;
static_assert(compression_data_size_offset == 56 && compression_header_bytes == 60);

// The decompression image: the canonical 44-byte header of a 16-bit PCM WAVE file, then the
// samples.
inline constexpr std::size_t decompression_data_chunk_offset =
    format_fields_offset + plain_format_bytes;
inline constexpr std::size_t decompression_data_size_offset =
    decompression_data_chunk_offset + chunk_size_offset;
inline constexpr std::size_t decompression_header_bytes =
    decompression_data_chunk_offset + chunk_header_bytes;
static_assert(decompression_data_size_offset == 40 && decompression_header_bytes == 44);
inline constexpr std::size_t decompression_bytes_per_sample = 2;

// Image lengths, in 64 bits so that a caller can refuse those a RIFF file cannot hold.
constexpr std::uint64_t compression_image_bytes(std::uint64_t frame_count,
                                                std::size_t channel_count) {
    return compression_header_bytes +
           adpcm_block_count(frame_count) * adpcm_block_bytes_per_channel * channel_count;
}

constexpr std::uint64_t decompression_image_bytes(std::uint64_t adpcm_bytes,
                                                  std::size_t channel_count) {
    return decompression_header_bytes + adpcm_decoded_frame_count(adpcm_bytes, channel_count) *
                                            decompression_bytes_per_sample * channel_count;
}
