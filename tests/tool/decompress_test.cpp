#include "support/signals.hpp"
#include "tool/tool_fixture.hpp"

namespace {

namespace fs = std::filesystem;

std::string decompress_progress(const std::string& input, unsigned channels) {
    return banner + "Decompressing file " + input +
           "...\nFormat\t\t: IMA ADPCM (17)\nSample rate\t: 44100\nChannels\t: " +
           std::to_string(channels) + "\nADPCM block size: " + (channels == 1 ? "0x24" : "0x48") +
           "\n";
}

using DecompressTest = ToolTest;

TEST_F(DecompressTest, TheNameSaysMonoOrStereo) {
    // Two stereo blocks, or four mono ones, of silence: too short to be cut.
    const Bytes blocks(144, 0);
    fs::create_directory(work / "old.adp");
    const struct {
        const char* input;
        unsigned channels;
        const char* output;
    } cases[] = {{"VOICE.ADP", 1, "VOICE.wav"}, {"voice.Wad", 1, "voice.wav"},
                 {"voice.adx", 2, "voice.wav"}, {"voice.bin", 2, "voice.wav"},
                 {"voice", 2, "voice.wav"},     {"old.adp/voice", 2, "old.adp/voice.wav"},
                 {"music.WAV", 2, "music.wav_"}};
    for (const auto& c : cases) {
        write_file(work / c.input, blocks);
        const ToolRun run = ksm({"-d", c.input});
        EXPECT_EQ(run.output, decompress_progress(c.input, c.channels) +
                                  "\nFile was successfully decompressed to " + c.output + "!\n");
        EXPECT_EQ(run.exit_status, 0);

        const Bytes wave = read_file(work / c.output);
        const std::size_t frames = 144 / (36 * c.channels) * 65;
        ASSERT_EQ(wave.size(), 44 + frames * 2 * c.channels) << c.input;
        EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(wave.begin() + 8, wave.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(std::string(wave.begin() + 36, wave.begin() + 40), "data");
        EXPECT_EQ(le32_at(wave, 4) + 8, wave.size());
        EXPECT_EQ(le16_at(wave, 20), 1);
        EXPECT_EQ(le16_at(wave, 22), c.channels);
        EXPECT_EQ(le32_at(wave, 24), 44100u);
        EXPECT_EQ(le16_at(wave, 34), 16);
        EXPECT_EQ(le32_at(wave, 40) + 44, wave.size());
        fs::remove(work / c.input);
        fs::remove(work / c.output);
    }
}

TEST_F(DecompressTest, CutsTrailingSilenceAndKeepsEverythingElse) {
    // Sound, a second of silence, sound, then a second of silence at the end.
    Bytes samples = sine_samples(6500, 2, 8000);
    samples.resize(samples.size() + 44100 * 4, 0);
    const Bytes more = sine_samples(6500, 2, 4000);
    samples.insert(samples.end(), more.begin(), more.end());
    const std::size_t sound_bytes = samples.size();
    samples.resize(samples.size() + 44100 * 4, 0);
    WaveLayout layout;
    layout.channels = 2;
    layout.samples = samples;
    write_file(work / "mix.wav", make_wave(layout));
    ASSERT_EQ(ksm({"-c", "mix.wav"}).exit_status, 0);
    fs::remove(work / "mix.wav");
    ASSERT_EQ(ksm({"-d", "mix.adx"}).exit_status, 0);

    const Bytes wave = read_file(work / "mix.wav");
    // The cut keeps the sound, whose decoded tail settles to exact zeros within a few blocks,
    // and 8 bytes of the silence after it; the middle silence stays whole.
    ASSERT_GE(wave.size(), 44 + sound_bytes - 4096);
    EXPECT_LE(wave.size(), 44 + sound_bytes + 1024);
    EXPECT_EQ(le32_at(wave, 4) + 8, wave.size());
    EXPECT_EQ(le32_at(wave, 40) + 44, wave.size());
    EXPECT_EQ(wave.size() % 4, 0u);
    EXPECT_NE(std::count(wave.end() - 4096, wave.end(), 0), 4096);
}

TEST_F(DecompressTest, FailuresLeaveExistingFilesAsTheyWere) {
    const Bytes old_output = {'o', 'l', 'd'};
    write_file(work / "song.wav", old_output);

    write_file(work / "song.adx", {});
    const ToolRun empty = ksm({"-d", "song.adx"});
    EXPECT_TRUE(failed_with(empty, "Error: Read failed for file song.adx\n"));

    write_file(work / "song.adx", Bytes(72 * 100, 0x11));
    const ToolRun full_disk = ksm({"-d", "song.adx"}, {.largest_file_bytes = 4096});
    EXPECT_TRUE(failed_with_output(
        full_disk, decompress_progress("song.adx", 2) +
                       "Error: Error writing file song.wav! Disk full?\n" + prompt));

    const ToolRun failing = run_in_work(install_tool(KSM_STUB_FAILING_CODEC), {"-d", "song.adx"});
    EXPECT_TRUE(failed_with_output(failing, decompress_progress("song.adx", 2) +
                                                "Error: Decompression failed!\n" + prompt));

    EXPECT_EQ(work_files(), (std::vector<std::string>{"song.adx", "song.wav"}));
    EXPECT_EQ(read_file(work / "song.wav"), old_output);
}

// The wrong mode, or a sound in another format: refused before any output is made, so a file
// the output name would replace stays as it was.
TEST_F(DecompressTest, KnownContainersAreRefusedWithoutAnOutput) {
    const Bytes kept = {'k', 'e', 'p', 't'};
    write_file(work / "take.wav_", kept);
    write_file(work / "take.wav", make_wave({}));
    EXPECT_TRUE(failed_with(ksm({"-d", "take.wav"}),
                            "Error: File take.wav is a WAVE file, not headerless ADPCM\n"));

    Bytes tagged(4096, 0x55);
    const Bytes tag_header = {'I', 'D', '3', 4, 0, 0, 0, 0, 2, 1};
    std::copy(tag_header.begin(), tag_header.end(), tagged.begin());
    write_file(work / "music.mp3", tagged);
    EXPECT_TRUE(failed_with(ksm({"-d", "music.mp3"}),
                            "Error: File music.mp3 is an MP3 file, not headerless ADPCM\n"));

    EXPECT_EQ(work_files(), (std::vector<std::string>{"music.mp3", "take.wav", "take.wav_"}));
    EXPECT_EQ(read_file(work / "take.wav_"), kept);
}

// Sparse files: nothing is read or allocated before the sizes are checked.
TEST_F(DecompressTest, InputsTooLargeForTheWaveFormatAreRefusedUpFront) {
    // 1.2 GB of stereo blocks decode to more than 4 GiB; 4 GiB cannot be described at all.
    for (const std::uintmax_t length : {std::uintmax_t{1200000000}, std::uintmax_t{1} << 32}) {
        write_file(work / "huge.adx", {});
        fs::resize_file(work / "huge.adx", length);
        const ToolRun run = ksm({"-d", "huge.adx"});
        EXPECT_TRUE(failed_with(run, "Error: File huge.adx is too large\n")) << length;
        EXPECT_EQ(work_files(), std::vector<std::string>{"huge.adx"});
    }
}

// Each channel's block starts with a 4-byte header sample: fewer bytes hold no sound at all.
TEST_F(DecompressTest, InputsTooShortForOneSamplePerChannelAreCorrupted) {
    const struct {
        const char* name;
        std::size_t length;
    } too_short[] = {{"a.adx", 1}, {"a.adx", 7}, {"a.adp", 1}, {"a.adp", 3}};
    for (const auto& c : too_short) {
        write_file(work / c.name, Bytes(c.length, 0x11));
        const ToolRun run = ksm({"-d", c.name});
        EXPECT_TRUE(
            failed_with(run, "Error: File " + std::string(c.name) + " is corrupted or empty\n"))
            << c.name << " " << c.length;
        EXPECT_EQ(work_files(), std::vector<std::string>{c.name});
        fs::remove(work / c.name);
    }
    write_file(work / "a.adp", Bytes(4, 0x11));
    EXPECT_EQ(ksm({"-d", "a.adp"}).exit_status, 0) << "one sample";
}

// The codec needs a block of about seven times the input for its image; when it cannot have
// one, the user is told that memory ran short, not that the codec refused the sound.
TEST_F(DecompressTest, AShortageOfMemoryIsToldApartFromARefusal) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under a limit on the address space";
#endif
    write_file(work / "big.adx", {});
    fs::resize_file(work / "big.adx", 50'000'000);
    const ToolRun run = ksm({"-d", "big.adx"}, {.address_space_bytes = 200'000'000});
    EXPECT_TRUE(failed_with_output(run, decompress_progress("big.adx", 2) +
                                            "Error: Not enough memory for file big.adx\n" +
                                            prompt));
    EXPECT_EQ(work_files(), std::vector<std::string>{"big.adx"});
}

} // namespace
