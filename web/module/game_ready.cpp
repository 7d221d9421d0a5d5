#include "game_ready.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// The filter: a sinc kernel under a Blackman window, `kernel_half_width` zero crossings of the
// lower rate on each side, tabulated at `kernel_phases` points per input sample and read with
// linear interpolation between them.
constexpr int kernel_half_width = 16;
constexpr int kernel_phases = 256;
// Per speaker in the wave format's order: the weights of the left and the right output.
constexpr double side_weight = 0.7071067811865476; // -3 dB, as a centre or surround speaker
constexpr std::array<std::array<double, 2>, 8> speaker_weights{{
    {1, 0},                     // front left
    {0, 1},                     // front right
    {side_weight, side_weight}, // front centre
    {0, 0},                     // low frequency: left out, as stereo speakers cannot give it
    {side_weight, 0},           // back left
    {0, side_weight},           // back right
    {side_weight, 0},           // side left
    {0, side_weight},           // side right
}};

std::array<double, 2> weights_of(std::size_t channel) {
    if (channel < speaker_weights.size()) {
        return speaker_weights[channel];
    }
    return channel % 2 == 0 ? std::array<double, 2>{side_weight, 0}
                            : std::array<double, 2>{0, side_weight};
}

std::int16_t to_int16(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// The kernel at `kernel_phases` points per unit of `distance / scale`, from 0 to the half width.
std::vector<double> kernel_table(double cutoff) {
    const std::size_t points = static_cast<std::size_t>(kernel_half_width) * kernel_phases + 2;
    std::vector<double> table(points);
    for (std::size_t point = 0; point < points; ++point) {
        const double x = static_cast<double>(point) / kernel_phases; // in zero crossings
        if (x >= kernel_half_width) {
            table[point] = 0;
            continue;
        }
        const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double window_at = std::numbers::pi * (x / kernel_half_width + 1);
        const double window = 0.42 - 0.5 * std::cos(window_at) + 0.08 * std::cos(2 * window_at);
        table[point] = cutoff * sinc * window;
    }
    return table;
}

} // namespace

std::int16_t float_sample_to_int16(float sample) {
    return to_int16(static_cast<double>(sample) * 32768);
}

Frames mix_to_stereo(const Frames& source) {
    if (source.channel_count <= 2) {
        return source;
    }
    std::array<double, 2> totals{};
    for (std::size_t channel = 0; channel < source.channel_count; ++channel) {
        totals[0] += weights_of(channel)[0];
        totals[1] += weights_of(channel)[1];
    }
    const std::size_t frame_count = source.samples.size() / source.channel_count;
    Frames mixed{std::vector<std::int16_t>(2 * frame_count), 2};
    for (std::size_t frame = 0; frame < frame_count; ++frame) {
        std::array<double, 2> sums{};
        for (std::size_t channel = 0; channel < source.channel_count; ++channel) {
            const double sample = source.samples[frame * source.channel_count + channel];
            sums[0] += weights_of(channel)[0] * sample;
            sums[1] += weights_of(channel)[1] * sample;
        }
        // Scaled by the weights' sum, so that no mix can clip.
        mixed.samples[2 * frame] = to_int16(sums[0] / totals[0]);
        mixed.samples[2 * frame + 1] = to_int16(sums[1] / totals[1]);
    }
    return mixed;
}

Frames resample_to_game_rate(const Frames& source, std::uint32_t source_rate) {
    const std::size_t channels = source.channel_count;
    const std::size_t source_frames = source.samples.size() / channels;
    if (source_rate == game_sample_rate || source_frames == 0) {
        return source;
    }
    const double step = static_cast<double>(source_rate) / game_sample_rate; // input per output
    // Downsampling lowers the cutoff to the new half rate, and widens the kernel in input samples.
    const double cutoff = std::min(1.0, 1 / step);
    const std::vector<double> table = kernel_table(cutoff);
    const double reach = kernel_half_width / cutoff;
    const auto frame_count = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(source_frames) * game_sample_rate + source_rate - 1) /
        source_rate);
    Frames output{std::vector<std::int16_t>(frame_count * channels), channels};
    std::vector<double> sums(channels);
    for (std::size_t frame = 0; frame < frame_count; ++frame) {
        const double position = static_cast<double>(frame) * step;
        const auto first = static_cast<std::ptrdiff_t>(std::ceil(position - reach));
        const auto last = static_cast<std::ptrdiff_t>(std::floor(position + reach));
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::ptrdiff_t index = std::max<std::ptrdiff_t>(first, 0);
             index <= last && index < static_cast<std::ptrdiff_t>(source_frames); ++index) {
            const double at =
                std::abs(position - static_cast<double>(index)) * cutoff * kernel_phases;
            const auto point = static_cast<std::size_t>(at);
            if (point + 1 >= table.size()) {
                continue;
            }
            const double fraction = at - static_cast<double>(point);
            const double weight = table[point] + fraction * (table[point + 1] - table[point]);
            const std::int16_t* samples =
                &source.samples[static_cast<std::size_t>(index) * channels];
            for (std::size_t channel = 0; channel < channels; ++channel) {
                sums[channel] += weight * samples[channel];
            }
        }
        for (std::size_t channel = 0; channel < channels; ++channel) {
            output.samples[frame * channels + channel] = to_int16(sums[channel]);
        }
    }
    return output;
}
