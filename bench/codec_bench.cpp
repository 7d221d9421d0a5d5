// ksm_bench: throughput of the codec core in megabytes of 16-bit PCM per second, on music-like
// and speech-like sound synthesised in code (tests/support/synthetic_sound.hpp).
//
//   Encode        the encoder as the library runs it: greedy pass and search on every core
//   SearchThread  the block search alone, in one thread, with each instruction set the
//                 processor has (0 portable, 1 AVX2)
//   Greedy        the greedy quantiser alone, in one thread: the plain encoders' speed
//   Decode        the standard decoder, in one thread
#include "mss32/adpcm_encoder.hpp"
#include "mss32/block_search.hpp"
#include "mss32/greedy_blocks.hpp"
#include "mss32/ima_adpcm.hpp"
#include "support/synthetic_sound.hpp"
#include "support/test_files.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// 5 × 44100 = 220500 frames in each sound, and every benchmark works through all of them per
// iteration.
constexpr std::size_t frame_count = 5 * 44100;

// One test sound: `name` becomes the benchmark's label, and `frames` holds `channel_count` samples
// per frame, so its size is frame_count × channel_count.
struct Sound {
    const char* name;
    std::size_t channel_count;
    std::vector<std::int16_t> frames;
};

// The sounds are built once, on the first call, so the synthesis never falls inside a timed loop;
// `which` must be 0 (stereo music) or 1 (mono speech), the values that DenseRange(0, 1) passes.
const Sound& sound(std::size_t which) {
    static const Sound sounds[] = {
        {"MusicStereo", 2, music_like_frames(frame_count, 2, 1)},
        {"SpeechMono", 1, speech_like_frames(frame_count, 1, 2)},
    };
    return sounds[which];
}

// Size of the whole encoded output: blocks for frame_count frames × bytes per channel block ×
// channels.
std::size_t block_bytes(const Sound& s) {
    return static_cast<std::size_t>(adpcm_block_count(frame_count)) *
           adpcm_block_bytes_per_channel * s.channel_count;
}

// Throughput always counts the 16-bit input PCM, even for Decode, so all four benchmarks share a
// scale: 2 bytes × 441000 samples = 882000 bytes per iteration for the stereo sound.
void set_throughput(benchmark::State& state, const Sound& s) {
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(s.frames.size()));
    state.SetLabel(s.name);
}

void Encode(benchmark::State& state) {
    const Sound& s = sound(static_cast<std::size_t>(state.range(0)));
    const Bytes pcm = pcm16_bytes(s.frames);
    std::vector<std::uint8_t> out(block_bytes(s));
    // Spreads the encode over every hardware thread the library reports.
    const std::size_t cores = std::thread::hardware_concurrency();
    for (auto _ : state) {
        encode_adpcm_blocks({pcm.data(), frame_count, s.channel_count, 2}, out.data(), cores);
        // Keeps the compiler from dropping the encode as having no effect.
        benchmark::DoNotOptimize(out.data());
    }
    set_throughput(state, s);
}

void Greedy(benchmark::State& state) {
    const Sound& s = sound(static_cast<std::size_t>(state.range(0)));
    const Bytes pcm = pcm16_bytes(s.frames);
    const PcmView view{pcm.data(), frame_count, s.channel_count, 2};
    std::vector<std::uint8_t> out(block_bytes(s));
    const auto blocks = static_cast<std::size_t>(adpcm_block_count(frame_count));
    for (auto _ : state) {
        // Fresh channel states on each iteration, so every pass starts from the same state and
        // does the same work.
        std::vector<ImaChannelState> states(s.channel_count);
        encode_greedy_blocks(view, 0, blocks, states.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    set_throughput(state, s);
}

// Every channel of every block searched against the bound of its greedy code, as the encoder's
// threads each do; the greedy codes are found once, outside the timing.
void SearchThread(benchmark::State& state) {
    const Sound& s = sound(static_cast<std::size_t>(state.range(0)));
    // The second argument picks the instruction set; only values that
    // available_search_instruction_sets lists are run.
    const auto instruction_set = static_cast<SearchInstructionSet>(state.range(1));
    const std::vector<SearchInstructionSet> available = available_search_instruction_sets();
    if (std::find(available.begin(), available.end(), instruction_set) == available.end()) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    const std::size_t blocks = static_cast<std::size_t>(adpcm_block_count(frame_count));
    std::vector<std::int16_t> channel_blocks(blocks * s.channel_count * adpcm_frames_per_block);
    std::vector<std::int64_t> greedy_errors(blocks * s.channel_count);
    const Bytes pcm = pcm16_bytes(s.frames);
    const PcmView view{pcm.data(), frame_count, s.channel_count, 2};
    // The greedy state runs through each channel block by block, so each bound is the one the
    // encoder would start its search from.
    for (std::size_t channel = 0; channel < s.channel_count; ++channel) {
        ImaChannelState greedy;
        for (std::size_t block = 0; block < blocks; ++block) {
            // Block-major order: a block's channels sit next to each other.
            const std::size_t index = block * s.channel_count + channel;
            std::int16_t* samples = channel_blocks.data() + index * adpcm_frames_per_block;
            load_channel_block(view, block, channel, samples);
            // The greedy code's squared error is the bound that the timed search must beat.
            greedy_errors[index] =
                channel_block_squared_error(samples, greedy_channel_block(samples, greedy));
        }
    }
    // One scratch area is reused by every search in the loop.
    BlockSearchScratch scratch;
    scratch.instruction_set = instruction_set;
    for (auto _ : state) {
        for (std::size_t index = 0; index < greedy_errors.size(); ++index) {
            ChannelBlockCode code;
            benchmark::DoNotOptimize(
                search_channel_block(channel_blocks.data() + index * adpcm_frames_per_block,
                                     greedy_errors[index], scratch, code));
        }
    }
    set_throughput(state, s);
}

void Decode(benchmark::State& state) {
    const Sound& s = sound(static_cast<std::size_t>(state.range(0)));
    const Bytes pcm = pcm16_bytes(s.frames);
    std::vector<std::uint8_t> code(block_bytes(s));
    // Encoded once, on one thread, before the timing starts.
    encode_adpcm_blocks({pcm.data(), frame_count, s.channel_count, 2}, code.data(), 1);
    const std::size_t bytes_per_block = adpcm_block_bytes_per_channel * s.channel_count;
    // Room for every block's frames × channels samples, e.g. 4 blocks of stereo give 4 × 65 × 2
    // samples.
    std::vector<std::int16_t> decoded(code.size() / bytes_per_block * adpcm_frames_per_block *
                                      s.channel_count);
    for (auto _ : state) {
        // Walks the code block by block, each at block × bytes_per_block, until the bytes run out.
        for (std::size_t block = 0; block * bytes_per_block < code.size(); ++block) {
            decode_adpcm_block(code.data() + block * bytes_per_block, bytes_per_block,
                               s.channel_count,
                               decoded.data() + block * adpcm_frames_per_block * s.channel_count);
        }
        benchmark::DoNotOptimize(decoded.data());
    }
    set_throughput(state, s);
}

} // namespace

// Wall time is measured because Encode works on several threads, and the calling thread's CPU time
// would leave out the others' work.
BENCHMARK(Encode)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Two sounds × three instruction-set values give six runs; a value the processor lacks is reported
// as an error rather than run.
BENCHMARK(SearchThread)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(Greedy)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
