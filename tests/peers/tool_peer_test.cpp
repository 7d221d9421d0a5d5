// The tool's files judged by independent decoders: its headerless blocks, wrapped as an IMA
// ADPCM WAVE file, must give the sound that went in (ffmpeg) and the samples the tool decodes
// (sox, whose arithmetic is the standard decoder's).
#include "support/signals.hpp"
#include "tool/tool_fixture.hpp"

namespace {

using ToolPeerTest = ToolTest;

TEST_F(ToolPeerTest, FfmpegDecodesTheBlocksBackToTheSource) {
    if (!peer_available("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // 44100 frames of two channels, one second at the 44100 Hz the wrapper declares below.
    const std::vector<std::int16_t> frames = sine_frames(44100, 2, 16000);
    WaveLayout layout;
    layout.channels = 2;
    layout.samples = pcm16_bytes(frames);
    write_file(work / "tone.wav", make_wave(layout));
    ASSERT_EQ(ksm({"-c", "tone.wav"}).exit_status, 0);
    // The last argument is the frame count for the fact chunk, the 44100 frames that went in, not
    // the padded count of the last block.
    write_file(work / "wrapped.wav",
               adpcm_wave_file(read_file(work / "tone.adx"), 2, 44100, 44100));
    ASSERT_TRUE(run_command("cd '" + work.string() +
                            "' && ffmpeg -nostdin -v error -i wrapped.wav -c:a pcm_s16le "
                            "ffmpeg.wav"));
    const std::vector<std::int16_t> decoded = pcm16_wave_samples(read_file(work / "ffmpeg.wav"));
    // ffmpeg may also decode the padding of the last block, so more samples than went in are
    // allowed; 44100 frames fill 679 blocks, 44135 frames.
    ASSERT_GE(decoded.size(), frames.size());
    EXPECT_GT(snr_db(frames, decoded), 30.0);
}

TEST_F(ToolPeerTest, SoxDecodesAsTheToolDoes) {
    if (!peer_available("sox")) {
        GTEST_SKIP() << "sox is not installed";
    }
    // 65 * 40 frames fill exactly 40 blocks, so nothing is padded and the tool's decoding has as
    // many samples as the source.
    const Bytes samples = pcm16_bytes(noise_frames(65 * 40, 2, 12000, 7));
    WaveLayout layout;
    layout.channels = 2;
    layout.samples = samples;
    write_file(work / "noise.wav", make_wave(layout));
    ASSERT_EQ(ksm({"-c", "noise.wav"}).exit_status, 0);
    const Bytes blocks = read_file(work / "noise.adx");
    write_file(work / "wrapped.wav", adpcm_wave_file(blocks, 2, 44100, 65 * 40));
    ASSERT_TRUE(run_command("cd '" + work.string() +
                            "' && sox -D wrapped.wav -b 16 -e signed-integer sox.wav"));

    ASSERT_EQ(ksm({"-d", "noise.adx"}).exit_status, 0);
    // After -d, noise.wav is read back as the tool's decoding of noise.adx.
    const std::vector<std::int16_t> ours = pcm16_wave_samples(read_file(work / "noise.wav"));
    EXPECT_EQ(ours.size(), samples.size() / 2);
    EXPECT_EQ(ours, pcm16_wave_samples(read_file(work / "sox.wav")));
}

} // namespace
