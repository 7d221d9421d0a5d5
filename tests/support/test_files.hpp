// Fixtures built in code: wave files of any layout, and file helpers for temporary directories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

void append_le16(Bytes& bytes, std::uint32_t value);
void append_le32(Bytes& bytes, std::uint32_t value);
void append_tag(Bytes& bytes, const char (&tag)[5]);

// Little-endian fields of `bytes`; std::out_of_range when a field runs past their end.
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

// A 16-bit mono file at 44100 frames a second of 400 sample bytes, changed by `change` first.
Bytes wave_with(void (*change)(WaveLayout&));

// `bytes` with `with` written over them from `offset`.
Bytes patched(Bytes bytes, std::size_t offset, std::initializer_list<std::uint8_t> with);

// One whole chunk: its tag, its size, its body and the pad byte an odd size needs.
Bytes wave_chunk(const char (&tag)[5], const Bytes& body);

// The format chunk's extra bytes for the extensible tag: valid bits, channel mask and a
// sub-format GUID whose first byte is `sub_format` (1 PCM, 3 floating point).
Bytes extensible_format(std::uint16_t valid_bits, std::uint8_t sub_format);

// Interleaved 16-bit samples as PCM samples of `bits` bits (8, 16, 24 or 32), little-endian.
// 8-bit samples keep the high byte, unsigned around 128; wider ones get low bytes that round
// away, so that they convert back to exactly the 16-bit samples.
Bytes pcm_bytes(const std::vector<std::int16_t>& frames, unsigned bits);

// pcm_bytes at 16 bits, and the sine of sine_frames so laid out.
Bytes pcm16_bytes(const std::vector<std::int16_t>& frames);
Bytes sine_samples(std::size_t frame_count, unsigned channels, double amplitude);

// A WAVE file in IMA ADPCM format around `blocks` (65 frames in 36 bytes per channel), written
// independently of the codec library.
Bytes adpcm_wave_file(const Bytes& blocks, std::size_t channel_count, std::uint32_t sample_rate,
                      std::uint32_t fact_frames);

// The samples of a 16-bit PCM WAVE file's data chunk, found by walking the chunks; empty when
// the file is not such a file.
std::vector<std::int16_t> pcm16_wave_samples(const Bytes& file);

// A 16-bit PCM WAVE file's layout and samples (whole frames only); nullopt when the file has no
// such format chunk or no data chunk.
struct Pcm16Wave {
    std::size_t channel_count = 0;
    std::uint32_t sample_rate = 0;
    std::vector<std::int16_t> samples;
};
std::optional<Pcm16Wave> read_pcm16_wave(const Bytes& file);

void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);

// The names in a directory, sorted.
std::vector<std::string> directory_listing(const std::filesystem::path& directory);
