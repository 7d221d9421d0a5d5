#include "convert/silence_cut.hpp"

#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/little_endian.hpp"

#include <algorithm>

namespace {

constexpr std::size_t kSamplesOffset = decompression_header_bytes;
constexpr std::size_t kShortestCutRun = 4096;
// What stays of the silence after the cut, so the file's two sizes agree with its length.
constexpr std::size_t kKeptSilence = 8;

} // namespace

std::size_t silence_cut(std::uint8_t* image, std::size_t image_bytes) {
    if (image_bytes < kSamplesOffset) {
        return image_bytes;
    }
    const std::size_t length =
        std::min<std::size_t>(std::size_t{read_u32_le(image + riff_size_offset)} + 8, image_bytes);
    if (length < kSamplesOffset) {
        return length;
    }

    // Walk back from the end, so the cost follows the length of the silence.
    std::size_t run_start = length;
    while (run_start > kSamplesOffset && image[run_start - 1] == 0) {
        --run_start;
    }
    if (length - run_start < kShortestCutRun) {
        return length;
    }
    const std::size_t frame_bytes =
        std::max<std::size_t>(read_u16_le(image + block_align_offset), 1);
    const std::size_t cut =
        kSamplesOffset + (run_start - kSamplesOffset + frame_bytes - 1) / frame_bytes * frame_bytes;
    if (cut + kKeptSilence > length) {
        return length;
    }
    write_u32_le(image + riff_size_offset, static_cast<std::uint32_t>(cut));
    write_u32_le(image + decompression_data_size_offset,
                 static_cast<std::uint32_t>(cut + kKeptSilence - kSamplesOffset));
    return cut + kKeptSilence;
}
