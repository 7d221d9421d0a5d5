#include "convert/silence_cut.hpp"

#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/riff_wave.hpp"

#include <algorithm>

namespace {

constexpr std::size_t samples_offset = decompression_header_bytes;
constexpr std::size_t shortest_cut_run = 4096;
// What stays of the silence after the cut, so the file's two sizes agree with its length.
constexpr std::size_t kept_silence = 8;

} // namespace

std::size_t silence_cut(std::uint8_t* image, std::size_t image_bytes) {
    if (image_bytes < samples_offset) {
        return image_bytes;
    }
    const std::size_t length = std::min<std::size_t>(
        std::size_t{read_u32_le(image + riff_size_offset)} + riff_size_excluded_bytes, image_bytes);
    if (length < samples_offset) {
        return length;
    }

    // Walk back from the end, so the cost follows the length of the silence.
    std::size_t run_start = length;
    while (run_start > samples_offset && image[run_start - 1] == 0) {
        --run_start;
    }
    if (length - run_start < shortest_cut_run) {
        return length;
    }
    const std::size_t frame_bytes =
        std::max<std::size_t>(read_wave_format(image + format_fields_offset).block_align, 1);
    const std::size_t cut =
        samples_offset + (run_start - samples_offset + frame_bytes - 1) / frame_bytes * frame_bytes;
    if (cut + kept_silence > length) {
        return length;
    }
    write_u32_le(image + riff_size_offset,
                 static_cast<std::uint32_t>(cut + kept_silence - riff_size_excluded_bytes));
    write_u32_le(image + decompression_data_size_offset,
                 static_cast<std::uint32_t>(cut + kept_silence - samples_offset));
    return cut + kept_silence;
}
