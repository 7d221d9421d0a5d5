#include "convert/wave_file.hpp"

#include "convert/compress.hpp"
#include "convert/wave_header_parser.hpp"
#include "platform/file_positions.hpp"

namespace {

std::size_t read_file_at(void* context, std::uint64_t offset, void* bytes, std::size_t byte_count) {
    std::FILE* file = static_cast<std::FILE*>(context);
    return seek_to(file, offset) ? std::fread(bytes, 1, byte_count, file) : 0;
}

} // namespace

Fault read_wave_header(RunState& run) {
    const WaveHeader header = parse_wave_header({read_file_at, run.input, file_length(run.input)});
    if (header.fault == Fault::none) {
        describe_pcm_sound(header, run.sound);
        seek_to(run.input, header.samples_offset);
    }
    return header.fault;
}
