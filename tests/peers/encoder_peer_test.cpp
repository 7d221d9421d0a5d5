// sox decodes by the same shift-and-add arithmetic as the standard decoder, so it must read the
// library's searched stream bit for bit as the decoder written in the tests does, full-scale
// blocks included.
#include "mss32_test_support.hpp"
#include "support/reference_ima.hpp"
#include "support/synthetic_sound.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EncoderPeers, SoxDecodesTheStreamAsTheStandardDecoderDoes) {
    if (!peer_available("sox")) {
        GTEST_SKIP() << "sox is not installed; peer check skipped";
    }
    struct Stream {
        const char* name;
        std::size_t channel_count;
        std::vector<std::int16_t> frames;
    };
    const Stream streams[] = {{"music", 2, music_like_frames(20000, 2, 11)},
                              {"square", 1, square_frames(7000, 50)},
                              {"sweep", 1, sweep_frames(7000)}};
    ScratchDirectory scratch;
    for (const Stream& stream : streams) {
        SCOPED_TRACE(stream.name);
        const SoundInfo info = pcm_record(stream.frames.data(), stream.frames.size() * 2, 16,
                                          stream.channel_count, 44100);
        void* image = nullptr;
        std::uint32_t image_bytes = 0;
        ASSERT_NE(AIL_compress_ADPCM(&info, &image, &image_bytes), 0);
        const auto* bytes = static_cast<const std::uint8_t*>(image);
        const Bytes file(bytes, bytes + image_bytes);
        AIL_mem_free_lock(image);
        const Bytes blocks(file.begin() + 60, file.end()); // the blocks begin at 60

        write_file(scratch.path / "in.wav", file);
        ASSERT_TRUE(run_command("sox -D '" + (scratch.path / "in.wav").string() +
                                "' -b 16 -e signed '" + (scratch.path / "out.wav").string() + "'"));
        EXPECT_EQ(pcm16_wave_samples(read_file(scratch.path / "out.wav")),
                  reference_decode(blocks, stream.channel_count));
    }
}

} // namespace
