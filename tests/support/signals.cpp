/*
 * Builds 16-bit test signals from closed forms or a seeded std::mt19937, with each generator
 * keeping only local state. The measures walk the reference's length and read the decoded samples
 * with at(), so a shorter decoded vector throws std::out_of_range.
 */
#include "support/signals.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

std::vector<std::int16_t> sine_frames(std::size_t frame_count, std::size_t channel_count,
                                      double amplitude) {
    std::vector<std::int16_t> frames(frame_count * channel_count);
    for (std::size_t frame = 0; frame < frame_count; ++frame) {
        for (std::size_t channel = 0; channel < channel_count; ++channel) {
            const double cycles_per_frame = (440.0 + 110.0 * static_cast<double>(channel)) / 44100;
            const double phase =
                2 * std::numbers::pi * cycles_per_frame * static_cast<double>(frame) +
                static_cast<double>(channel);
            frames[frame * channel_count + channel] =
                static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
        }
    }
    return frames;
}

std::vector<std::int16_t> noise_frames(std::size_t frame_count, std::size_t channel_count,
                                       double amplitude, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<std::int16_t> frames(frame_count * channel_count);
    for (std::int16_t& sample : frames) {
        sample = static_cast<std::int16_t>(std::lround(uniform(random)));
    }
    return frames;
}

double snr_db(const std::vector<std::int16_t>& reference,
              const std::vector<std::int16_t>& decoded) {
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const double difference = static_cast<double>(decoded.at(i)) - reference[i];
        signal += static_cast<double>(reference[i]) * reference[i];
        noise += difference * difference;
    }
    // The 1e-9 floor keeps an exact copy finite: a signal energy of 1e6 gives 150 dB. An all-zero
    // reference yields minus infinity.
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

int max_abs_difference(const std::vector<std::int16_t>& reference,
                       const std::vector<std::int16_t>& decoded) {
    int largest = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        // Subtracting as int keeps the extreme miss, 32767 - (-32768) = 65535, from overflowing.
        largest = std::max(largest, std::abs(decoded.at(i) - reference[i]));
    }
    return largest;
}

std::vector<std::int16_t> square_frames(std::size_t frame_count, std::size_t period) {
    std::vector<std::int16_t> frames(frame_count);
    for (std::size_t i = 0; i < frame_count; ++i) {
        // Period 4 gives 32767, 32767, -32768, -32768. An odd period 5 gives two high frames and
        // three low ones.
        frames[i] = (i % period) < period / 2 ? std::int16_t{32767} : std::int16_t{-32768};
    }
    return frames;
}

std::vector<std::int16_t> sweep_frames(std::size_t frame_count) {
    std::vector<std::int16_t> frames(frame_count);
    double phase = 0;
    for (std::size_t i = 0; i < frame_count; ++i) {
        const double position = static_cast<double>(i) / static_cast<double>(frame_count);
        // Phase is accumulated, not computed from time, so the frequency 20 * 1000^position Hz can
        // rise from 20 Hz toward 20 kHz without jumps in the waveform.
        phase += 2 * std::numbers::pi * 20 * std::pow(1000.0, position) / 44100;
        frames[i] = static_cast<std::int16_t>(
            std::clamp(std::lround(32768 * std::sin(phase)), -32768L, 32767L));
    }
    return frames;
}

std::vector<std::int16_t> random_walk_frames(std::size_t frame_count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> exponent(0, 15);
    std::uniform_int_distribution<int> sign(0, 1);
    std::vector<std::int16_t> frames(frame_count);
    int value = 0;
    for (std::int16_t& frame : frames) {
        // Steps run from 1 to 32768, and the clamp holds the walk at the 16-bit rails.
        const int step = 1 << exponent(random);
        value = std::clamp(value + (sign(random) != 0 ? step : -step), -32768, 32767);
        frame = static_cast<std::int16_t>(value);
    }
    return frames;
}
