// The two RIFF WAVE images the library hands out, laid out as ksm_codec/image_layout.hpp says:
// IMA ADPCM made from PCM, and PCM decoded from headerless IMA ADPCM blocks. Each is one
// allocate_whole_sound allocation that the caller frees with std::free; a null `data` means the
// image could not be allocated.
#pragma once

#include "mss32/pcm.hpp"

#include <cstddef>
#include <cstdint>

struct WaveImage {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Encodes `pcm` (at least one frame) into a RIFF WAVE file in IMA ADPCM format whose fact chunk
// holds pcm.frame_count and whose data chunk holds whole blocks, on up to `thread_count` threads.
WaveImage build_compression_image(const PcmView& pcm, std::uint32_t sample_rate,
                                  std::size_t thread_count);

// Decodes `adpcm_bytes` bytes of blocks into a 16-bit PCM RIFF WAVE file. A final incomplete
// block yields what adpcm_block_frame_count allows; nothing past `adpcm_bytes` is read. Large
// inputs are decoded on up to `thread_count` threads.
WaveImage build_decompression_image(const std::uint8_t* adpcm, std::size_t adpcm_bytes,
                                    std::size_t channel_count, std::uint32_t sample_rate,
                                    std::size_t thread_count);
