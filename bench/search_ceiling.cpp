// search_ceiling: how far the encoder's block search is from the best code the format allows.
//
//   search_ceiling EVERY FILE.wav...
//
// For every EVERY-th block of each channel of each 16-bit PCM WAVE file it finds three codes: the
// greedy one (step index carried from block to block, as the encoder starts from), the encoder's
// search, and the best code of all, by an exact search over every decoder state (predictor and
// step index) and every header step index. Each file gets a line with the SNR gains of the search
// and of the best code over the greedy one on those blocks; a last line gives their means.
//
// The exact search keeps, after each sample, the least error that reaches each state. A path
// whose error already reaches the search's own error (or the greedy one's, when the search found
// nothing better) can only end worse, so it is dropped; even so it takes seconds per block, which
// is why only sampled blocks are searched.
#include "mss32/block_search.hpp"
#include "mss32/greedy_blocks.hpp"
#include "mss32/ima_adpcm.hpp"
#include "mss32/pcm.hpp"
#include "support/test_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t predictor_count = 65536;
constexpr std::size_t state_count = ima_step_index_count * predictor_count;

// The states reached after one sample: the least error into each, and the list of those reached.
struct ExactLayer {
    std::vector<std::int64_t> error = std::vector<std::int64_t>(state_count, -1);
    std::vector<std::uint32_t> reached;
};

std::uint32_t state_of(std::size_t index, std::int32_t predictor) {
    return static_cast<std::uint32_t>(index * predictor_count +
                                      static_cast<std::size_t>(predictor - ima_predictor_min));
}

// The least squared error of any code of `samples` (65, the first exact in the header), or
// `bound` when no code comes below it.
std::int64_t exact_least_error(const std::int16_t* samples, std::int64_t bound,
                               std::vector<ExactLayer>& layers) {
    ExactLayer* from = &layers[0];
    ExactLayer* to = &layers[1];
    for (std::size_t index = 0; index < ima_step_index_count; ++index) {
        const std::uint32_t state = state_of(index, samples[0]);
        from->error[state] = 0;
        from->reached.push_back(state);
    }
    for (std::size_t i = 1; i < adpcm_frames_per_block; ++i) {
        for (const std::uint32_t state : from->reached) {
            const std::int64_t error = from->error[state];
            from->error[state] = -1;
            const auto index = static_cast<int>(state / predictor_count);
            const auto predictor =
                static_cast<std::int32_t>(state % predictor_count) + ima_predictor_min;
            for (unsigned nibble = 0; nibble < ima_nibble_count; ++nibble) {
                const std::int32_t decoded = ima_add_clamped(
                    predictor,
                    ima_nibble_difference(ima_step_table[static_cast<std::size_t>(index)], nibble));
                const std::int64_t miss = samples[i] - decoded;
                const std::int64_t next_error = error + miss * miss;
                if (next_error >= bound) {
                    continue;
                }
                const std::uint32_t next =
                    state_of(static_cast<std::size_t>(ima_next_step_index(index, nibble)), decoded);
                std::int64_t& held = to->error[next];
                if (held < 0) {
                    to->reached.push_back(next);
                    held = next_error;
                } else {
                    held = std::min(held, next_error);
                }
            }
        }
        from->reached.clear();
        std::swap(from, to);
    }
    std::int64_t least = bound;
    for (const std::uint32_t state : from->reached) {
        least = std::min(least, from->error[state]);
        from->error[state] = -1;
    }
    from->reached.clear();
    return least;
}

struct Errors {
    double greedy = 0;
    double search = 0;
    double exact = 0;
};

double gain_db(double greedy, double other) {
    return 10 * std::log10(std::max(greedy, 1.0) / std::max(other, 1.0));
}

Errors sampled_errors(const Pcm16Wave& wave, std::size_t every, std::vector<ExactLayer>& layers,
                      BlockSearchScratch& scratch) {
    const std::size_t channels = wave.channel_count;
    const std::size_t frames = wave.samples.size() / channels;
    const auto blocks = static_cast<std::size_t>(adpcm_block_count(frames));
    Errors total;
    const Bytes bytes = pcm16_bytes(wave.samples);
    const PcmView pcm{bytes.data(), frames, channels, 2};
    std::vector<std::int16_t> samples(adpcm_frames_per_block);
    for (std::size_t channel = 0; channel < channels; ++channel) {
        ImaChannelState greedy;
        for (std::size_t block = 0; block < blocks; ++block) {
            load_channel_block(pcm, block, channel, samples.data());
            ChannelBlockCode code = greedy_channel_block(samples.data(), greedy);
            if (block % every != 0) {
                continue;
            }
            const std::int64_t greedy_error = channel_block_squared_error(samples.data(), code);
            const std::int64_t search_error =
                search_channel_block(samples.data(), greedy_error, scratch, code)
                    ? channel_block_squared_error(samples.data(), code)
                    : greedy_error;
            total.greedy += static_cast<double>(greedy_error);
            total.search += static_cast<double>(search_error);
            total.exact +=
                static_cast<double>(exact_least_error(samples.data(), search_error, layers));
        }
    }
    return total;
}

std::size_t parse_count(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || value == 0) {
        std::fprintf(stderr, "search_ceiling: not a count: %s\n", text);
        std::exit(1);
    }
    return static_cast<std::size_t>(value);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: search_ceiling EVERY FILE.wav...\n");
        return 1;
    }
    const std::size_t every = parse_count(argv[1]);
    std::vector<ExactLayer> layers(2);
    static BlockSearchScratch scratch;
    double search_sum = 0;
    double exact_sum = 0;
    std::printf("%-28s %9s %9s %9s\n", "file", "search", "ceiling", "missing");
    for (int arg = 2; arg < argc; ++arg) {
        std::optional<Pcm16Wave> wave;
        try {
            wave = read_pcm16_wave(read_file(argv[arg]));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "search_ceiling: %s\n", error.what());
            return 1;
        }
        if (!wave || wave->samples.empty()) {
            std::fprintf(stderr, "search_ceiling: %s is not a 16-bit PCM WAVE file with sound\n",
                         argv[arg]);
            return 1;
        }
        const Errors errors = sampled_errors(*wave, every, layers, scratch);
        const double search = gain_db(errors.greedy, errors.search);
        const double exact = gain_db(errors.greedy, errors.exact);
        search_sum += search;
        exact_sum += exact;
        std::string name = argv[arg];
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("%-28s %+9.2f %+9.2f %9.2f\n", name.c_str(), search, exact, exact - search);
    }
    const double files = argc - 2;
    std::printf("%-28s %+9.2f %+9.2f %9.2f\n", "mean", search_sum / files, exact_sum / files,
                (exact_sum - search_sum) / files);
    return 0;
}
