/*
 * Runs the tool's -c mode in a work directory on wave files built with make_wave, checking its
 * printed text, exit status, the files left behind and the encoded bytes. Output sizes are checked
 * against whole blocks of 65 frames in 36 bytes per channel, and sound quality by decoding back
 * with -d and measuring the signal-to-noise ratio. Several tests encode differently laid out files
 * and require the same bytes as a plain file gives, while the failure tests require that no output
 * appears or that an older output survives unchanged.
 */
#include "support/signals.hpp"
#include "tool/tool_fixture.hpp"

#include <cmath>

namespace {

namespace fs = std::filesystem;

// Whole blocks of 65 frames, 36 bytes per channel each.
std::size_t encoded_bytes(std::size_t frames, unsigned channels) {
    // Rounds up to whole blocks: 1000 mono frames take (1000 + 64) / 65 = 16 blocks, 576 bytes,
    // and a single frame still takes one block per channel.
    return (frames + 64) / 65 * 36 * channels;
}

// The text before the result line; compress_text adds a blank line and the success line, and
// failure tests add an error line and the prompt instead.
std::string compress_progress(const std::string& input, unsigned rate, unsigned channels) {
    return banner + "Compressing file " + input +
           "...\nFormat\t\t: PCM (1)\nSample rate\t: " + std::to_string(rate) +
           "\nChannels\t: " + std::to_string(channels) + "\n";
}

std::string compress_text(const std::string& input, unsigned rate, unsigned channels,
                          const std::string& output) {
    return compress_progress(input, rate, channels) + "\nFile was successfully compressed to " +
           output + "!\n";
}

using CompressTest = ToolTest;

TEST_F(CompressTest, CompressesMonoAndStereoIntoWholeBlocksThatDecodeBack) {
    const struct {
        unsigned channels;
        unsigned rate;
        std::size_t frames;
        const char* output;
    } cases[] = {
        {1, 22050, 1000, "sound.adp"}, {2, 44100, 650, "sound.adx"}, {3, 8000, 1, "sound.adx"}};
    // One channel gives .adp and more give .adx, three included; 650 stereo frames fill exactly 10
    // blocks, and one frame of three channels still makes 3 * 36 bytes.
    for (const auto& c : cases) {
        WaveLayout layout;
        layout.channels = static_cast<std::uint16_t>(c.channels);
        layout.sample_rate = c.rate;
        layout.samples = sine_samples(c.frames, c.channels, 12000);
        write_file(work / "sound.wav", make_wave(layout));

        const ToolRun run = ksm({"-c", "sound.wav"});
        EXPECT_EQ(run.output, compress_text("sound.wav", c.rate, c.channels, c.output));
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(work_files(), (std::vector<std::string>{c.output, "sound.wav"}));
        EXPECT_EQ(fs::file_size(work / c.output), encoded_bytes(c.frames, c.channels));
        // Removed so the next case's listing again holds only its own output beside sound.wav.
        fs::remove(work / c.output);
    }
}

TEST_F(CompressTest, RoundTripKeepsTheSound) {
    for (const unsigned channels : {1u, 2u}) {
        const std::vector<std::int16_t> frames = sine_frames(44100, channels, 16000);
        const Bytes samples = pcm16_bytes(frames);
        WaveLayout layout;
        layout.channels = static_cast<std::uint16_t>(channels);
        layout.samples = samples;
        write_file(work / "take.wav", make_wave(layout));
        ASSERT_EQ(ksm({"-c", "take.wav"}).exit_status, 0);
        const std::string encoded = channels == 1 ? "take.adp" : "take.adx";
        // Decoding writes take.wav over the input written above, so the read below sees the
        // decoded sound.
        ASSERT_EQ(ksm({"-d", encoded}).exit_status, 0);

        const std::vector<std::int16_t> decoded = pcm16_wave_samples(read_file(work / "take.wav"));
        // The decoded file may run on to the end of its last block; only a shorter one fails.
        ASSERT_GE(decoded.size(), frames.size());
        EXPECT_GT(snr_db(frames, decoded), 30.0) << channels;
        fs::remove(work / encoded);
    }
}

// One file for each fault of the header; the parser's own tests hold every way to each.
TEST_F(CompressTest, MalformedHeadersAreRejectedWithoutAnOutput) {
    // Each case writes in.wav and expects its message with no new file: the lower-case tag
    // overwrites the first four bytes of a valid file, and tag 17 is the IMA ADPCM format the
    // decompressor prints.
    const struct {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"empty", {}, "Error: File in.wav is corrupted or empty\n"},
        {"lower-case riff", patched(wave_with([](WaveLayout&) {}), 0, {'r', 'i', 'f', 'f'}),
         "Error: File in.wav is an invalid wave file\n"},
        {"IMA ADPCM", wave_with([](WaveLayout& l) { l.format_tag = 17; }),
         "Error: File in.wav is already compressed\n"},
    };
    for (const auto& c : cases) {
        // Names the case in any failure reported inside the loop.
        SCOPED_TRACE(c.name);
        write_file(work / "in.wav", c.file);
        const ToolRun run = ksm({"-c", "in.wav"});
        EXPECT_TRUE(failed_with(run, c.message));
        EXPECT_EQ(work_files(), std::vector<std::string>{"in.wav"});
    }
}

// Every layout below holds the same samples as the canonical file and must encode to the same
// bytes.
TEST_F(CompressTest, FindsTheSamplesWhateverStandsBeforeThem) {
    const std::vector<std::int16_t> frames = sine_frames(1000, 2, 9000);
    const Bytes samples = pcm16_bytes(frames);
    // Each call overwrites in.wav and in.adx, so every layout's output is compared with the
    // canonical file's.
    auto encode = [&](const Bytes& file) {
        write_file(work / "in.wav", file);
        const ToolRun run = ksm({"-c", "in.wav"});
        EXPECT_EQ(run.exit_status, 0) << run.output;
        return read_file(work / "in.adx");
    };
    WaveLayout canonical;
    canonical.channels = 2;
    canonical.samples = samples;
    const Bytes expected = encode(make_wave(canonical));

    WaveLayout with_chunks = canonical;
    // Two extra format bytes make an 18-byte fmt chunk, and the 27-byte LIST body is odd, so its
    // pad byte must be skipped to reach the fact chunk and then the data.
    with_chunks.format_extra = {0, 0};
    with_chunks.chunks_before_data = wave_chunk("LIST", Bytes(27, 'x'));
    const Bytes fact = wave_chunk("fact", {232, 3, 0, 0});
    with_chunks.chunks_before_data.insert(with_chunks.chunks_before_data.end(), fact.begin(),
                                          fact.end());
    EXPECT_EQ(encode(make_wave(with_chunks)), expected) << "format extra, LIST and fact";

    WaveLayout overstated = canonical;
    // The declared data size runs far past the file's end, so only the bytes actually there may be
    // encoded.
    overstated.data_bytes = 0x7fffffff;
    EXPECT_EQ(encode(make_wave(overstated)), expected) << "data size beyond the file";

    Bytes riff_size_zero = make_wave(canonical);
    // Zeroes the RIFF size at offset 4, so it cannot be what bounds the chunk walk.
    std::fill(riff_size_zero.begin() + 4, riff_size_zero.begin() + 8, 0);
    EXPECT_EQ(encode(riff_size_zero), expected) << "RIFF size 0";

    for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}}) {
        WaveLayout wide = canonical;
        // The extensible tag with sub-format 1; pcm_bytes pads each sample with low bytes that
        // round away, so the 24- and 32-bit files must give the canonical blocks.
        wide.format_tag = 0xFFFE;
        wide.format_extra = extensible_format(bits, 1);
        wide.bits_per_sample = bits;
        wide.samples = pcm_bytes(frames, bits);
        EXPECT_EQ(encode(make_wave(wide)), expected) << bits << "-bit extensible";
    }
}

TEST_F(CompressTest, EightBitSamplesAreConverted) {
    WaveLayout layout;
    for (int i = 0; i < 650; ++i) {
        // 650 unsigned samples centred on 128 with a swing of 100 fill exactly ten 65-frame mono
        // blocks.
        layout.samples.push_back(static_cast<std::uint8_t>(128 + 100 * std::sin(i / 10.0)));
    }
    layout.bits_per_sample = 8;
    write_file(work / "in.wav", make_wave(layout));
    const ToolRun run = ksm({"-c", "in.wav"});
    EXPECT_EQ(run.output, compress_text("in.wav", 44100, 1, "in.adp"));
    EXPECT_EQ(fs::file_size(work / "in.adp"), encoded_bytes(650, 1));
}

// 12-bit sound comes left-justified in 16-bit containers and is coded exactly as those; widths
// the format cannot hold are refused before any output exists.
TEST_F(CompressTest, WidthsAreCodedAsTheirWholeByteContainers) {
    WaveLayout layout;
    layout.samples = sine_samples(2000, 1, 9000);
    for (std::size_t i = 0; i < layout.samples.size(); i += 2) {
        // Even offsets hold each sample's low byte, so clearing its low four bits leaves 12
        // significant bits.
        layout.samples[i] &= 0xF0; // 12 significant bits
    }
    write_file(work / "in.wav", make_wave(layout));
    ASSERT_EQ(ksm({"-c", "in.wav"}).exit_status, 0);
    const Bytes as_16_bit = read_file(work / "in.adp");
    // The same bytes declared as 12-bit keep 2 bytes per sample, since (12 + 7) / 8 = 2, and must
    // encode to exactly the 16-bit output.
    layout.bits_per_sample = 12;
    write_file(work / "in.wav", make_wave(layout));
    EXPECT_EQ(ksm({"-c", "in.wav"}).exit_status, 0);
    EXPECT_EQ(read_file(work / "in.adp"), as_16_bit);
    fs::remove(work / "in.adp");

    // Zero and 40 bits are both refused with the invalid-file message, and in.wav stays the only
    // file.
    for (const int bits : {0, 40}) {
        layout.bits_per_sample = static_cast<std::uint16_t>(bits);
        write_file(work / "in.wav", make_wave(layout));
        EXPECT_EQ(ksm({"-c", "in.wav"}).output,
                  failure_text("Error: File in.wav is an invalid wave file\n"))
            << bits;
    }
    EXPECT_EQ(work_files(), std::vector<std::string>{"in.wav"});
}

TEST_F(CompressTest, FailuresLeaveExistingFilesAsTheyWere) {
    WaveLayout layout;
    layout.channels = 2;
    layout.samples = sine_samples(44100, 2, 10000);
    write_file(work / "in.wav", make_wave(layout));
    const Bytes old_output = {'o', 'l', 'd'};
    write_file(work / "in.adx", old_output);

    // The output, (44100 + 64) / 65 = 679 stereo blocks of 72 bytes or 48888 bytes, cannot fit
    // under the 4096-byte limit on file size, so the write fails partway.
    const ToolRun full_disk = ksm({"-c", "in.wav"}, {.largest_file_bytes = 4096});
    EXPECT_TRUE(failed_with_output(full_disk, compress_progress("in.wav", 44100, 2) +
                                                  "Error: Error writing file in.adx! Disk full?\n" +
                                                  prompt));

    // The same input through a tool installed with KSM_STUB_FAILING_CODEC, which must report the
    // failure after the progress text.
    const ToolRun failing = run_in_work(install_tool(KSM_STUB_FAILING_CODEC), {"-c", "in.wav"});
    EXPECT_TRUE(failed_with_output(failing, compress_progress("in.wav", 44100, 2) +
                                                "Error: Compression failed!\n" + prompt));

    // Neither failure may add a file or touch the three bytes of the older in.adx.
    EXPECT_EQ(work_files(), (std::vector<std::string>{"in.adx", "in.wav"}));
    EXPECT_EQ(read_file(work / "in.adx"), old_output);
}

// Sparse files stand in for huge ones; neither is read to its end.
TEST_F(CompressTest, HugeAndLyingFilesAreRefusedBeforeAnyOutput) {
    WaveLayout streamed; // a writer that did not know the size declares the largest one
    streamed.data_bytes = 0xFFFFFFFF;
    const Bytes header = make_wave(streamed);
    // A one-sample file's first 36 bytes are the RIFF header and fmt chunk, with no data chunk
    // after them.
    WaveLayout one_sample;
    one_sample.samples = Bytes(2, 0);
    const Bytes canonical = make_wave(one_sample);
    const Bytes format_only(canonical.begin(), canonical.begin() + 36);
    const struct {
        const char* name;
        Bytes start;
        std::uintmax_t length;
        std::string message;
    } cases[] = {
        {"4.5 GB of samples", header, 4'500'000'000, "Error: File in.wav is too large\n"},
        {"100 MB of zeros after the format", format_only, 100'000'000,
         "Error: File in.wav is an invalid wave file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(work / "in.wav", c.start);
        // resize_file extends with zeros: the 4.5 GB case is the header followed by zero samples
        // past the 32-bit range, and the 100 MB case has zeros where a chunk header should be.
        fs::resize_file(work / "in.wav", c.length);
        const ToolRun run = ksm({"-c", "in.wav"});
        EXPECT_TRUE(failed_with(run, c.message));
        EXPECT_EQ(work_files(), std::vector<std::string>{"in.wav"});
    }
}

} // namespace
