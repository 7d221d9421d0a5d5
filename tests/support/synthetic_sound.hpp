// Sounds synthesised in code that an encoder meets in games, for tests and benchmarks: interleaved
// 16-bit frames at 44100 frames per second, the same for the same arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Notes of a few harmonics with plucked envelopes, four a second, over a soft noise floor; each
// channel gets its own mix of the notes.
std::vector<std::int16_t> music_like_frames(std::size_t frame_count, std::size_t channel_count,
                                            std::uint32_t seed);

// Voiced syllables (a pulse train at a gliding pitch through three formant resonators) and
// hissing consonants, with pauses between words; the same in every channel.
std::vector<std::int16_t> speech_like_frames(std::size_t frame_count, std::size_t channel_count,
                                             std::uint32_t seed);
