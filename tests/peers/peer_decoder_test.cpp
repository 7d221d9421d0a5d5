// Independent IMA ADPCM decoders as judges: sox and libsndfile decode by the same shift-and-add
// arithmetic and must agree bit for bit; ffmpeg multiplies instead and may differ by a little.
// Each peer also has to read the compression image exactly as the library hands it out.
#include "ksm_codec/entry_points.hpp"
#include "ksm_codec/little_endian.hpp"
#include "mss32_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Peer {
    const char* name;
    const char* program;
    // The command that decodes `in` to 16-bit samples in `out`.
    std::string (*command)(const std::string& in, const std::string& out);
    bool writes_raw_samples; // otherwise a 16-bit PCM WAVE file
    int tolerance;           // largest difference allowed at one sample
    std::size_t max_channels;
};

const Peer peers[] = {
    {"Sox", "sox",
     [](const std::string& in, const std::string& out) {
         // -D: no dither, which sox might otherwise add when it thinks it reduces precision.
         return "sox -D '" + in + "' -b 16 -e signed '" + out + "'";
     },
     false, 0, 5},
    // libsndfile and ffmpeg refuse IMA ADPCM WAVE files of more than two channels.
    {"Libsndfile", "sndfile-convert",
     [](const std::string& in, const std::string& out) {
         return "sndfile-convert -pcm16 '" + in + "' '" + out + "'";
     },
     false, 0, 2},
    // ffmpeg computes ((2 * magnitude + 1) * step) >> 3, which rounds where the shifts
    // truncate; the gap grows by a few units per sample at most and restarts at each block
    // (16 at most seen on these signals).
    {"Ffmpeg", "ffmpeg",
     [](const std::string& in, const std::string& out) {
         return "ffmpeg -nostdin -v error -i '" + in + "' -f s16le '" + out + "'";
     },
     true, 32, 2},
};

struct PeerCase {
    const Peer* peer;
    std::size_t channels;
};

std::string case_name(const testing::TestParamInfo<PeerCase>& info) {
    return std::string(info.param.peer->name) + std::to_string(info.param.channels) + "Ch";
}

std::vector<std::int16_t> raw_samples(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = read_i16_le(&bytes[2 * i]);
    }
    return samples;
}

class PeerDecoder : public testing::TestWithParam<PeerCase> {
  protected:
    void SetUp() override {
        if (!peer_available(GetParam().peer->program)) {
            GTEST_SKIP() << GetParam().peer->program << " is not installed; peer check skipped";
        }
    }

    // The peer's decoding of the WAVE file `file`; fails the test when the peer fails.
    std::vector<std::int16_t> decode_with_peer(const std::vector<std::uint8_t>& file) {
        const Peer& peer = *GetParam().peer;
        const std::filesystem::path in = scratch.path / "in.wav";
        const std::filesystem::path out =
            scratch.path / (peer.writes_raw_samples ? "out.raw" : "out.wav");
        write_file(in, file);
        EXPECT_TRUE(run_command(peer.command(in.string(), out.string())))
            << peer.program << " failed on the file";
        const std::vector<std::uint8_t> decoded = read_file(out);
        return peer.writes_raw_samples ? raw_samples(decoded) : pcm16_wave_samples(decoded);
    }

    ScratchDirectory scratch;
};

TEST_P(PeerDecoder, RandomBlocksDecodeAlike) {
    const std::size_t channels = GetParam().channels;
    std::mt19937 random(static_cast<std::uint32_t>(1234 + channels));
    constexpr std::size_t block_count = 200;
    const std::vector<std::uint8_t> blocks = random_blocks(random, block_count, channels);
    const std::vector<std::int16_t> ours = decode_through_library(blocks, channels);
    const std::vector<std::int16_t> theirs =
        decode_with_peer(adpcm_wave_file(blocks, channels, 22050, block_count * 65));
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_LE(max_abs_difference(ours, theirs), GetParam().peer->tolerance);
}

TEST_P(PeerDecoder, ReadsTheCompressionImage) {
    const std::size_t channels = GetParam().channels;
    constexpr std::size_t frame_count = 4000;
    const std::vector<std::int16_t> sound = sine_frames(frame_count, channels, 20000);
    const SoundInfo info = pcm_record(sound.data(), sound.size() * 2, 16, channels, 44100);
    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    ASSERT_NE(AIL_compress_ADPCM(&info, &image, &image_bytes), 0);
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    const std::vector<std::uint8_t> file(bytes, bytes + image_bytes);
    AIL_mem_free_lock(image);

    // Peers decode every frame of the last block, the padding too, whatever the fact chunk says.
    const std::vector<std::int16_t> theirs = decode_with_peer(file);
    const std::vector<std::int16_t> ours = decode_through_library(
        std::vector<std::uint8_t>(file.begin() + 60, file.end()), channels); // blocks begin at 60
    ASSERT_EQ(theirs.size(), (frame_count + 64) / 65 * 65 * channels);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_LE(max_abs_difference(ours, theirs), GetParam().peer->tolerance);
}

std::vector<PeerCase> all_cases() {
    std::vector<PeerCase> cases;
    for (const Peer& peer : peers) {
        for (std::size_t channels : {1U, 2U, 5U}) {
            if (channels <= peer.max_channels) {
                cases.push_back({&peer, channels});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerDecoder, testing::ValuesIn(all_cases()), case_name);

} // namespace
