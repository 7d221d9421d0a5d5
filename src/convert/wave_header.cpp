/*
 * Parses the input's wave header through a seek-and-read callback over the open file, ends the run
 * with the message matching any fault, and otherwise copies the format into the run's SoundInfo
 * and leaves the input at the first sample byte.
 */
#include "convert/wave_header.hpp"

#include "cli/fatal_error.hpp"
#include "cli/messages.hpp"
#include "platform/file_positions.hpp"
#include "convert/wave_header_reader.hpp"

namespace {

std::size_t read_file_at(void* context, std::uint64_t offset, void* bytes, std::size_t byte_count) {
    std::FILE* file = static_cast<std::FILE*>(context);
    return seek_to(file, offset) ? std::fread(bytes, 1, byte_count, file) : 0;
}

// Returns only when the header has no fault.
void report_fault(WaveFault fault, const char* name) {
    switch (fault) {
    case WaveFault::none:
        return;
    case WaveFault::corrupted_or_empty:
        fatal_error(text::kCorruptedOrEmpty, name);
    case WaveFault::invalid_wave:
        fatal_error(text::kInvalidWave, name);
    case WaveFault::already_compressed:
        fatal_error(text::kAlreadyCompressed, name);
    case WaveFault::too_large:
        fatal_error(text::kTooLarge, name);
    }
}

} // namespace

void read_wave_header(RunState& run) {
    // The length is measured once here; each read seeks first, so the file's position is unknown
    // until the final seek.
    const WaveHeader header = parse_wave_header({read_file_at, run.input, file_length(run.input)});
    report_fault(header.fault, run.input_name.text);
    run.sound.format_tag = header.format_tag;
    run.sound.sample_rate = header.sample_rate;
    run.sound.bits_per_sample = header.bits_per_sample;
    run.sound.channel_count = header.channels;
    run.sound.data_bytes = header.data_bytes;
    seek_to(run.input, header.samples_offset);
}
