/*
 * Parses the input's wave header through a file ByteSource; only on success fills the SoundInfo
 * and seeks the input to the samples.
 */
#include "convert/wave_file.hpp"

#include "convert/compress.hpp"
#include "convert/file_source.hpp"
#include "convert/wave_header_parser.hpp"
#include "platform/file_positions.hpp"

Fault read_wave_header(RunState& run) {
    const WaveHeader header = parse_wave_header(file_source(run.input));
    if (header.fault == Fault::none) {
        describe_pcm_sound(header, run.sound);
        seek_to(run.input, header.samples_offset);
    }
    return header.fault;
}
