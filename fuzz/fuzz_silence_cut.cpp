// Any bytes as a decoded image: the cut stays inside the image, and after a cut the two size
// fields agree with the length to write.
#include "convert/silence_cut.hpp"
#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/little_endian.hpp"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    const std::size_t written = silence_cut(image.data(), image.size());
    if (written > size) {
        std::abort();
    }
    const bool cut =
        size >= decompression_header_bytes &&
        read_u32_le(image.data() + riff_size_offset) != read_u32_le(data + riff_size_offset);
    if (cut &&
        (read_u32_le(image.data() + riff_size_offset) + 8 != written ||
         read_u32_le(image.data() + decompression_data_size_offset) + decompression_header_bytes !=
             written)) {
        std::abort();
    }
    return 0;
}
