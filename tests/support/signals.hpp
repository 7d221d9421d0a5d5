// Test signals made in code, and the measures that judge a decoded signal against its source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Interleaved frames of a sine per channel (each channel its own frequency and phase, 440 Hz
// and up at 44100 frames per second) at `amplitude`, or of uniform white noise at `amplitude`.
std::vector<std::int16_t> sine_frames(std::size_t frame_count, std::size_t channel_count,
                                      double amplitude);
std::vector<std::int16_t> noise_frames(std::size_t frame_count, std::size_t channel_count,
                                       double amplitude, std::uint32_t seed);

// Mono full-scale squares, a period of `period` frames between the extremes; a mono sine at full
// scale sweeping from 20 Hz to 20 kHz, rounded and clamped to 16 bits.
std::vector<std::int16_t> square_frames(std::size_t frame_count, std::size_t period);
std::vector<std::int16_t> sweep_frames(std::size_t frame_count);

// A mono random walk with steps of every size, so both tiny and huge step indices are needed.
std::vector<std::int16_t> random_walk_frames(std::size_t frame_count, std::uint32_t seed);

// Signal to noise ratio of `decoded` against `reference` in decibels, over the reference's
// length, and the largest difference of one sample.
double snr_db(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& decoded);
int max_abs_difference(const std::vector<std::int16_t>& reference,
                       const std::vector<std::int16_t>& decoded);
