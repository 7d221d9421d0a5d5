// Any bytes as a decoded image: the cut stays inside the image, and after a cut the two size
// fields agree with the length to write.
#include "ksm_codec/little_endian.hpp"
#include "convert/silence_cut.hpp"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    const std::size_t written = silence_cut(image.data(), image.size());
    if (written > size) {
        std::abort();
    }
    const bool cut = size >= 44 && read_u32_le(image.data() + 4) != read_u32_le(data + 4);
    if (cut && (read_u32_le(image.data() + 4) + 8 != written ||
                read_u32_le(image.data() + 40) + 44 != written)) {
        std::abort();
    }
    return 0;
}
