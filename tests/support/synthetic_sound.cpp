/*
 * Synthesises music-like and speech-like audio from a seeded std::mt19937. Music is three voices
 * of four harmonics each, taking new pitches every 11025 frames, decaying within each note and
 * laid over Gaussian hiss. Speech is syllables that are either a falling pulse train through three
 * retuned resonators or noise through one resonator, and every channel gets the same value.
 * to_sample rounds and clamps each result to 16 bits.
 */
#include "support/synthetic_sound.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double frame_rate = 44100;

std::int16_t to_sample(double value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

// A two-pole resonator, the usual building block of a formant.
struct Resonator {
    double a1 = 0;
    double a2 = 0;
    double gain = 0;
    double y1 = 0;
    double y2 = 0;

    void tune(double frequency, double bandwidth) {
        // The pole radius shrinks as bandwidth grows: 80 Hz gives about exp(-0.0057), roughly
        // 0.9943, and gain 1 - radius, about 0.0057, scales the input down to match.
        const double radius = std::exp(-std::numbers::pi * bandwidth / frame_rate);
        a1 = 2 * radius * std::cos(2 * std::numbers::pi * frequency / frame_rate);
        a2 = -radius * radius;
        gain = 1 - radius;
    }

    double filter(double x) {
        // y1 and y2 are the last two outputs. They persist across tune, so a retuned formant keeps
        // ringing from the previous syllable.
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace

std::vector<std::int16_t> music_like_frames(std::size_t frame_count, std::size_t channel_count,
                                            std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> semitone(-12, 12);
    std::normal_distribution<double> hiss(0, 30);
    // A note lasts a quarter second at 44100 frames per second.
    constexpr std::size_t frames_per_note = 11025;
    constexpr std::size_t voices = 3;
    std::array<double, voices> frequency{};
    std::array<double, voices> phase{};
    std::vector<std::int16_t> frames(frame_count * channel_count);
    for (std::size_t frame = 0; frame < frame_count; ++frame) {
        const std::size_t in_note = frame % frames_per_note;
        if (in_note == 0) {
            for (double& f : frequency) {
                // Pitches fall within an octave either side of 220 Hz, from 110 to 440 Hz.
                f = 220 * std::pow(2.0, semitone(random) / 12.0);
            }
        }
        // The envelope falls to e^-3, about 0.05, by the end of each note.
        const double envelope = std::exp(-3.0 * static_cast<double>(in_note) / frames_per_note);
        std::array<double, voices> voice{};
        for (std::size_t v = 0; v < voices; ++v) {
            // Phase is not reset at a new note, so a voice changes pitch without a jump in its
            // waveform.
            phase[v] += 2 * std::numbers::pi * frequency[v] / frame_rate;
            for (int harmonic = 1; harmonic <= 4; ++harmonic) {
                voice[v] += std::sin(harmonic * phase[v]) / harmonic;
            }
            voice[v] *= 3000 * envelope;
        }
        for (std::size_t channel = 0; channel < channel_count; ++channel) {
            double mix = hiss(random);
            for (std::size_t v = 0; v < voices; ++v) {
                // Weights of 1.0, 0.7 and 0.4 rotate with the channel: channel 0 weights voices 0,
                // 1 and 2 by 1.0, 0.7 and 0.4, and channel 1 by 0.4, 1.0 and 0.7.
                mix += voice[v] * (1.0 - 0.3 * static_cast<double>((v + channel) % voices));
            }
            frames[frame * channel_count + channel] = to_sample(mix);
        }
    }
    return frames;
}

std::vector<std::int16_t> speech_like_frames(std::size_t frame_count, std::size_t channel_count,
                                             std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::normal_distribution<double> noise(0, 1);
    constexpr std::size_t frames_per_syllable = 8820;
    std::array<Resonator, 3> formants;
    Resonator hiss_filter;
    hiss_filter.tune(5000, 2000);
    double pitch_phase = 0;
    double pitch = 120;
    bool voiced = true;
    bool pause = false;
    std::vector<std::int16_t> frames(frame_count * channel_count);
    for (std::size_t frame = 0; frame < frame_count; ++frame) {
        const std::size_t in_syllable = frame % frames_per_syllable;
        if (in_syllable == 0) {
            voiced = uniform(random) < 0.75;
            pause = uniform(random) < 0.2;
            pitch = 100 + 80 * uniform(random);
            formants[0].tune(300 + 500 * uniform(random), 80);
            formants[1].tune(900 + 1400 * uniform(random), 120);
            formants[2].tune(2400 + 800 * uniform(random), 200);
        }
        const double position = static_cast<double>(in_syllable) / frames_per_syllable;
        // A pause silences the syllable, yet the filters and random draws still advance through
        // it.
        const double envelope = pause ? 0 : std::sin(std::numbers::pi * position);
        double value = 0;
        if (voiced) {
            // Pitch glides down by 20 percent across the syllable, and pitch_phase advances only
            // on voiced syllables.
            pitch_phase += (pitch * (1 - 0.2 * position)) / frame_rate;
            const double pulse = pitch_phase >= 1 ? 1.0 : 0.0;
            pitch_phase -= std::floor(pitch_phase);
            for (Resonator& formant : formants) {
                value += formant.filter(pulse);
            }
            // Impulses are sparse and the resonator gains small, hence the large scale.
            value *= 60000 * envelope;
        } else {
            value = 4000 * envelope * hiss_filter.filter(noise(random));
        }
        for (std::size_t channel = 0; channel < channel_count; ++channel) {
            frames[frame * channel_count + channel] = to_sample(value);
        }
    }
    return frames;
}
