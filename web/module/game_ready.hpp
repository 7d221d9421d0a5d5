// Bringing a sound to what the game plays right: 44100 Hz, one or two channels, 16 bits. The
// page offers it for a wave the tool takes as it is but that would play too fast, too slow or as
// noise in the game. Pure arithmetic over samples in memory, so that every browser engine gives
// the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::uint32_t game_sample_rate = 44100;

// Interleaved 16-bit frames.
struct Frames {
    std::vector<std::int16_t> samples;
    std::size_t channel_count = 0;
};

// A float sample in [-1, 1] as 16 bits, rounded and saturated.
std::int16_t float_sample_to_int16(float sample);

// More than two channels mixed to stereo by the wave format's speaker order (front left, front
// right, front centre, low frequency, back left, back right, side left, side right, then further
// channels alternately left and right); one or two channels are kept.
Frames mix_to_stereo(const Frames& source);

// `source` at `source_rate` Hz (> 0) resampled to the game's rate by a windowed-sinc filter that
// also removes what lies above the lower rate's half.
Frames resample_to_game_rate(const Frames& source, std::uint32_t source_rate);
