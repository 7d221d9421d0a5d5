#include "mss32/adpcm_encoder.hpp"

#include "mss32/block_search.hpp"
#include "mss32/channel_code.hpp"
#include "mss32/greedy_blocks.hpp"
#include "mss32/ima_adpcm.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Two passes. The greedy quantiser codes the whole stream first, carrying the step index from
// block to block as a plain encoder does; then every channel of every block is searched for a
// code with less squared error, which replaces the greedy one only when found. So no block ever
// decodes worse than the greedy code, and since a block's search depends on nothing but its
// samples and its greedy code, the same bytes come out for any number of threads. The greedy
// pass runs in the calling thread while the other threads already search the blocks it has
// finished; then the calling thread joins the search.

namespace {

constexpr std::size_t blocks_per_batch = 32;

std::atomic<EncodeProgress> progress_observer{nullptr};

// Shared by the threads: the greedy pass publishes how many blocks it has finished, and the
// searching threads take batches of blocks in turn. The greedy count is guarded by a mutex and
// its condition rather than waited for as an atomic: the C++ library of the Windows builds can
// lose an atomic's notification, and a searching thread would then wait for good.
struct SearchPass {
    const PcmView& pcm;
    std::uint8_t* out;
    std::size_t block_count;
    std::mutex greedy_mutex{};
    std::condition_variable greedy_advanced{};
    std::size_t greedy_blocks = 0; // guarded by greedy_mutex
    std::atomic<std::size_t> next_batch{0};
    std::atomic<std::size_t> searched_blocks{0};
};

// Greedy coding in batches, publishing each finished batch to the searching threads.
void encode_greedy_pass(SearchPass& pass, ImaChannelState* states) {
    const std::size_t block_bytes = adpcm_block_bytes_per_channel * pass.pcm.channel_count;
    for (std::size_t first = 0; first < pass.block_count; first += blocks_per_batch) {
        const std::size_t end = std::min(first + blocks_per_batch, pass.block_count);
        encode_greedy_blocks(pass.pcm, first, end, states, pass.out + first * block_bytes);
        {
            const std::lock_guard lock(pass.greedy_mutex);
            pass.greedy_blocks = end;
        }
        pass.greedy_advanced.notify_all();
    }
}

// Waits until the greedy pass has coded the blocks before `end_block`.
void await_greedy_blocks(SearchPass& pass, std::size_t end_block) {
    std::unique_lock lock(pass.greedy_mutex);
    pass.greedy_advanced.wait(lock, [&] { return pass.greedy_blocks >= end_block; });
}

void improve_blocks(SearchPass& pass) {
    const std::size_t channels = pass.pcm.channel_count;
    const std::size_t block_bytes = adpcm_block_bytes_per_channel * channels;
    BlockSearchScratch scratch;
    std::array<std::int16_t, adpcm_frames_per_block> samples{};
    for (;;) {
        const std::size_t first_block = pass.next_batch.fetch_add(1) * blocks_per_batch;
        if (first_block >= pass.block_count) {
            return;
        }
        const std::size_t end_block = std::min(first_block + blocks_per_batch, pass.block_count);
        await_greedy_blocks(pass, end_block);
        for (std::size_t block = first_block; block < end_block; ++block) {
            std::uint8_t* block_code = pass.out + block * block_bytes;
            for (std::size_t channel = 0; channel < channels; ++channel) {
                load_channel_block(pass.pcm, block, channel, samples.data());
                ChannelBlockCode code = unpack_channel_code(block_code, channel, channels);
                const std::int64_t greedy_error = channel_block_squared_error(samples.data(), code);
                if (search_channel_block(samples.data(), greedy_error, scratch, code)) {
                    pack_channel_code(code, samples[0], channel, channels, block_code);
                }
            }
        }
        const std::size_t batch_blocks = end_block - first_block;
        const std::size_t searched = pass.searched_blocks.fetch_add(batch_blocks) + batch_blocks;
        if (const EncodeProgress observer = progress_observer.load()) {
            observer(searched, pass.block_count);
        }
    }
}

} // namespace

void set_encode_progress(EncodeProgress observer) {
    progress_observer.store(observer);
}

void encode_adpcm_blocks(const PcmView& pcm, std::uint8_t* out, std::size_t threads_wanted) {
    SearchPass pass{.pcm = pcm,
                    .out = out,
                    .block_count = static_cast<std::size_t>(adpcm_block_count(pcm.frame_count))};
    const std::size_t batch_count = (pass.block_count + blocks_per_batch - 1) / blocks_per_batch;
    const std::size_t thread_count =
        std::clamp<std::size_t>(threads_wanted, 1, std::max<std::size_t>(batch_count, 1));
    // Everything the threads need is allocated before any starts: from then on nothing throws.
    std::vector<ImaChannelState> greedy_states(pcm.channel_count);
    std::vector<std::thread> helpers;
    helpers.reserve(thread_count - 1);
    for (std::size_t helper = 1; helper < thread_count; ++helper) {
        try {
            helpers.emplace_back(improve_blocks, std::ref(pass));
        } catch (const std::exception&) {
            break; // no more threads to be had: the ones running and this one share the work
        }
    }
    encode_greedy_pass(pass, greedy_states.data());
    improve_blocks(pass);
    for (std::thread& helper : helpers) {
        helper.join();
    }
}
