// Fixtures and judges shared by the codec tests: signals made in code, a tiny WAVE writer and
// reader, the library's entry points wrapped for vectors, and the peer tools run in a scratch
// directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// Interleaved frames of a sine per channel (each channel its own frequency and phase) at
// `amplitude`, or of uniform white noise at `amplitude`.
std::vector<std::int16_t> sine_frames(std::size_t frame_count, std::size_t channel_count,
                                      double amplitude);
std::vector<std::int16_t> noise_frames(std::size_t frame_count, std::size_t channel_count,
                                       double amplitude, std::uint32_t seed);

// Signal to noise ratio of `decoded` against `reference` in decibels, over the reference's
// length, and the largest difference of one sample.
double snr_db(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& decoded);
int max_abs_difference(const std::vector<std::int16_t>& reference,
                       const std::vector<std::int16_t>& decoded);

// `block_count` blocks of random nibbles whose headers are valid: any first sample, a step index
// of at most 88 and a zero reserved byte, which is all that peers agree on.
std::vector<std::uint8_t> random_blocks(std::mt19937& random, std::size_t block_count,
                                        std::size_t channel_count);

// A WAVE file in IMA ADPCM format around `blocks`, written independently of the library.
std::vector<std::uint8_t> adpcm_wave_file(const std::vector<std::uint8_t>& blocks,
                                          std::size_t channel_count, std::uint32_t sample_rate,
                                          std::uint32_t fact_frames);

// The samples of a 16-bit PCM WAVE file's data chunk, found by walking the chunks; empty when
// the file is not such a file.
std::vector<std::int16_t> pcm16_wave_samples(const std::vector<std::uint8_t>& file);

// Decodes blocks (any bytes) through AIL_decompress_ADPCM; fails the test if it returns 0.
std::vector<std::int16_t> decode_through_library(const std::vector<std::uint8_t>& blocks,
                                                 std::size_t channel_count);

std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path);
void write_whole_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A directory of its own for one test, removed with everything in it at the end.
struct ScratchDirectory {
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    std::filesystem::path path;
};

// Whether `program` is on the search path.
bool peer_available(const std::string& program);

// Runs a shell command; true when it exits with status 0.
bool run_command(const std::string& command);
