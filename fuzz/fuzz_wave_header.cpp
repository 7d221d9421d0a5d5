// Any bytes as a wave file: the parser either names a fault or finds at least one whole frame of
// samples that lies inside the file.
#include "convert/wave_header_parser.hpp"
#include "convert/memory_source.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryBytes memory{data, size};
    const WaveHeader header = parse_wave_header(memory_source(memory));
    if (header.fault != Fault::none) {
        return 0;
    }
    const std::uint64_t frame_bytes =
        std::uint64_t{header.channels} * ((header.bits_per_sample + 7u) / 8u);
    if (header.format_tag != 1 || header.channels == 0 || header.data_bytes == 0 ||
        header.data_bytes < frame_bytes || header.samples_offset > size ||
        header.data_bytes > size - header.samples_offset) {
        std::abort();
    }
    return 0;
}
