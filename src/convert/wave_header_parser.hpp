// The wave header parser: it reads a file's bytes through a function, so a file, a block of
// memory or a fuzzer's input serve alike, and it reports what it found or what is wrong instead
// of ending the run.
#pragma once

#include "fault.hpp"

#include <cstddef>
#include <cstdint>

struct WaveHeader {
    Fault fault = Fault::none; // corrupted_or_empty, invalid_wave, already_compressed or too_large
    // The rest is meaningful only when fault is none.
    std::uint16_t format_tag = 0; // 1: integer PCM, whichever tag the file used to say so
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits_per_sample = 0;
    std::uint64_t samples_offset = 0; // where the first sample byte stands in the file
    std::uint32_t data_bytes = 0;     // the sample bytes the file really holds, never 0
};

// Reads up to `byte_count` bytes from `offset` of `context`'s file into `bytes` and returns how
// many it read; fewer only at the file's end or on a read error.
using ReadAt = std::size_t (*)(void* context, std::uint64_t offset, void* bytes,
                               std::size_t byte_count);

struct ByteSource {
    ReadAt read_at = nullptr;
    void* context = nullptr;
    std::uint64_t length = 0; // the file's length in bytes
};

// Checks that `source` holds an integer PCM RIFF WAVE file and finds its format and samples.
// Other chunks may stand between the format chunk and the data chunk.
WaveHeader parse_wave_header(const ByteSource& source);
