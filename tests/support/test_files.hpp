// Fixtures built in code: wave files of any layout, and file helpers for temporary directories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

void append_le16(Bytes& bytes, std::uint32_t value);
void append_le32(Bytes& bytes, std::uint32_t value);
void append_tag(Bytes& bytes, const char (&tag)[5]);
std::uint16_t le16_at(const Bytes& bytes, std::size_t offset);
std::uint32_t le32_at(const Bytes& bytes, std::size_t offset);

struct WaveLayout {
    std::uint16_t format_tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 44100;
    std::uint16_t bits_per_sample = 16;
    Bytes samples;
    Bytes format_extra;           // bytes after the 16 usual format fields
    Bytes chunks_before_data;     // whole chunks, headers included
    std::int64_t data_bytes = -1; // the declared data size; -1 for the samples' size
};

// A RIFF WAVE file laid out as described.
Bytes make_wave(const WaveLayout& layout);

// `frames` frames of a sine of `period` samples at `amplitude`, a different phase per channel,
// as interleaved 16-bit little-endian samples.
Bytes sine_samples(std::size_t frames, unsigned channels, double period, double amplitude);

void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);

// A new empty directory, removed by remove_all when the test is done with it.
std::filesystem::path make_temporary_directory();

// The names in a directory, sorted.
std::vector<std::string> directory_listing(const std::filesystem::path& directory);
