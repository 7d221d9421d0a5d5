// The record that describes a sound to the codec library, and the library's three entry points.
// Shared by the tool, which loads the library at run time, and by the library itself; the images
// the entry points hand out are laid out as image_layout.hpp says.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define KSM_CODEC_CALL __stdcall
#define KSM_CODEC_EXPORT // exported under decorated names by the library's module definition
#else
#define KSM_CODEC_CALL
#define KSM_CODEC_EXPORT __attribute__((visibility("default")))
#endif

// Eight fields in this order. Every field is 32 bits wide except `data`, which is as wide as an
// address: on 64-bit targets it is 8 bytes and aligned to 8, so 4 bytes of padding follow
// `format_tag` and the record is 40 bytes; on 32-bit targets the record is 32 bytes with no gaps.
struct SoundInfo {
    std::uint32_t format_tag;      // 1 = PCM, 17 = IMA ADPCM
    const void* data;              // first byte of the input sound data; owned by the caller
    std::uint32_t data_bytes;      // length of that data
    std::uint32_t sample_rate;     // samples per second
    std::uint32_t bits_per_sample; // 8, 16, 24 or 32 for PCM; 4 for IMA ADPCM
    std::uint32_t channel_count;
    std::uint32_t sample_count; // informational; the codec derives its counts from data_bytes
    std::uint32_t block_bytes;  // IMA ADPCM block size: 36 bytes per channel
};

static_assert(offsetof(SoundInfo, format_tag) == 0);
static_assert(offsetof(SoundInfo, data) == sizeof(void*));
static_assert(offsetof(SoundInfo, data_bytes) == 2 * sizeof(void*));
static_assert(offsetof(SoundInfo, block_bytes) == 2 * sizeof(void*) + 5 * 4);
static_assert(sizeof(SoundInfo) == (sizeof(void*) == 8 ? 40 : 32));

// The library's exports. On 32-bit Windows they are stdcall and exported under their decorated
// names ("_AIL_compress_ADPCM@12", "_AIL_decompress_ADPCM@12", "_AIL_mem_free_lock@4"); elsewhere
// the plain names are exported and the tool's loader falls back to them.
//
// AIL_compress_ADPCM: `info` describes integer PCM (format_tag 1, interleaved little-endian
//   samples of bits_per_sample bits). On success returns nonzero and sets *image to a RIFF WAVE
//   file in IMA ADPCM format, allocated by the library, and *image_bytes to its length,
//   compression_image_bytes of the whole frames that data_bytes holds; the image's data chunk size
//   stands at offset 56 and its bytes begin at offset 60 (image_layout.hpp). On failure returns 0
//   and leaves *image null.
// AIL_decompress_ADPCM: `info` describes headerless IMA ADPCM blocks of 36 bytes per channel.
//   On success returns nonzero and sets *image to a canonical 16-bit PCM RIFF WAVE file (44-byte
//   header) and *image_bytes to its length, decompression_image_bytes(data_bytes, channel_count).
//   On failure returns 0 and leaves *image null.
// AIL_mem_free_lock: releases an image returned by either call; a null pointer is ignored.
extern "C" {
KSM_CODEC_EXPORT std::int32_t KSM_CODEC_CALL AIL_compress_ADPCM(const SoundInfo* info, void** image,
                                                                std::uint32_t* image_bytes);
KSM_CODEC_EXPORT std::int32_t KSM_CODEC_CALL AIL_decompress_ADPCM(const SoundInfo* info,
                                                                  void** image,
                                                                  std::uint32_t* image_bytes);
KSM_CODEC_EXPORT void KSM_CODEC_CALL AIL_mem_free_lock(void* image);

// The same entry points as the tool binds them at run time.
using AilCompressAdpcm = std::int32_t(KSM_CODEC_CALL*)(const SoundInfo* info, void** image,
                                                       std::uint32_t* image_bytes);
using AilDecompressAdpcm = std::int32_t(KSM_CODEC_CALL*)(const SoundInfo* info, void** image,
                                                         std::uint32_t* image_bytes);
using AilMemFreeLock = void(KSM_CODEC_CALL*)(void* image);
}
