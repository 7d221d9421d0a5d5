// The recipe both front ends follow before the codec is called: the names first, then the
// input's opening, then its content.
#include "convert/conversion_plan.hpp"
#include "convert/memory_source.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// An input in memory, or none when `readable` is false; counts the openings.
struct TestInput {
    // The bytes the opener serves.
    Bytes bytes;
    // False makes each opening return an empty ByteSource.
    bool readable = true;
    int openings = 0;
    // Refilled at each opening to point into `bytes`, so the source follows the bytes as they are
    // then.
    MemoryBytes memory{};
};

// The lambda captures nothing, so it converts to a plain function pointer; `input` travels as the
// context and must outlive every opening made through it.
InputOpener test_opener(TestInput& input) {
    const auto open = [](void* context, const char*) {
        TestInput& from = *static_cast<TestInput*>(context);
        ++from.openings;
        from.memory = {from.bytes.data(), from.bytes.size()};
        return from.readable ? memory_source(from.memory) : ByteSource{};
    };
    return {open, &input};
}

using Planner = ConversionPlan (*)(const char*, InputOpener);

// Exactly fills a NameBuffer: one character more overflows it, and this length leaves no room for
// a four-character extension.
const std::string longest_name(NameBuffer::max_bytes, 'n');

// A count of 0 openings for every name fault shows the names are checked before the input is
// opened; every other case opens it exactly once.
TEST(ConversionPlan, FaultsComeInOrderAndNamesBeforeTheInputIsOpened) {
    const struct {
        const char* what;
        Planner plan;
        std::string name;
        Bytes bytes;
        bool readable;
        Fault fault;
        int openings;
    } cases[] = {
        {"-c: a name over the buffer", plan_compression, longest_name + "n", make_wave({}), true,
         Fault::name_too_long, 0},
        {"-c: a name without room for .adp", plan_compression, longest_name, make_wave({}), true,
         Fault::name_too_long, 0},
        {"-c: unreadable", plan_compression, "take.wav", {}, false, Fault::cannot_read, 1},
        {"-c: too short for a header", plan_compression, "take.wav", Bytes(43, 0), true,
         Fault::corrupted_or_empty, 1},
        {"-c: not RIFF", plan_compression, "take.wav", Bytes(400, 0x11), true, Fault::invalid_wave,
         1},
        {"-d: a name over the buffer",
         plan_decompression,
         longest_name + "n",
         {},
         true,
         Fault::name_too_long,
         0},
        {"-d: a name without room for .wav",
         plan_decompression,
         longest_name,
         {},
         true,
         Fault::name_too_long,
         0},
        {"-d: unreadable", plan_decompression, "take.adx", {}, false, Fault::cannot_read, 1},
        {"-d: a wave", plan_decompression, "take.wav", make_wave({}), true, Fault::is_wave_file, 1},
        {"-d: a sample short", plan_decompression, "take.adx", Bytes(7, 0x11), true,
         Fault::corrupted_or_empty, 1},
        {"-d: empty, left to the read", plan_decompression, "take.adx", {}, true, Fault::none, 1},
    };
    for (const auto& c : cases) {
        // `openings` starts at 0 for each case, so the count checked belongs to that case alone.
        TestInput input{c.bytes, c.readable};
        const ConversionPlan plan = c.plan(c.name.c_str(), test_opener(input));
        EXPECT_EQ(plan.fault, c.fault) << c.what;
        EXPECT_EQ(input.openings, c.openings) << c.what;
    }
}

// A stereo 8-bit wave with a 10-byte LIST chunk before its samples checks the description taken
// from the header.
TEST(ConversionPlan, CompressionDescribesTheWaveAndNamesTheOutputByItsChannels) {
    WaveLayout layout;
    layout.channels = 2;
    layout.bits_per_sample = 8;
    layout.sample_rate = 22050;
    layout.samples = Bytes(1000, 0x80);
    layout.chunks_before_data = wave_chunk("LIST", Bytes(10, 'x'));
    TestInput input{make_wave(layout)};
    const ConversionPlan plan = plan_compression("dir.v2/Take.WAV", test_opener(input));
    ASSERT_EQ(plan.fault, Fault::none);
    EXPECT_STREQ(plan.input_name.text, "dir.v2/Take.WAV");
    // The dot in "dir.v2" is not taken as the extension; a stereo wave is named .adx.
    EXPECT_STREQ(plan.output_name.text, "dir.v2/Take.adx");
    // The 8-byte LIST header and its 10 bytes move the samples from 44 to 62.
    EXPECT_EQ(plan.samples_offset, 44u + 18u);
    const SoundInfo& sound = plan.sound;
    EXPECT_EQ(sound.format_tag, 1u);
    EXPECT_EQ(sound.data, nullptr);
    EXPECT_EQ(sound.data_bytes, 1000u);
    EXPECT_EQ(sound.sample_rate, 22050u);
    EXPECT_EQ(sound.bits_per_sample, 8u);
    EXPECT_EQ(sound.channel_count, 2u);
    // 1000 bytes taken as 2-byte samples over 2 channels give 1000 / 2 / 2 = 250.
    EXPECT_EQ(sound.sample_count, 250u) << "counted as 16-bit samples, whatever the width";
    // 36 bytes per channel, times 2 channels.
    EXPECT_EQ(sound.block_bytes, 72u);

    TestInput mono{wave_with([](WaveLayout&) {})};
    // A mono wave already named .adp gets "_" appended instead of the same name.
    EXPECT_STREQ(plan_compression("voice.adp", test_opener(mono)).output_name.text, "voice.adp_");
}

TEST(ConversionPlan, DecompressionTakesTheWholeInputAsTheNameDescribesIt) {
    TestInput input{Bytes(36, 0x11)};
    const ConversionPlan plan = plan_decompression("VOICE.WAD", test_opener(input));
    ASSERT_EQ(plan.fault, Fault::none);
    // The stem keeps its case while the .WAD extension becomes .wav.
    EXPECT_STREQ(plan.output_name.text, "VOICE.wav");
    // Headerless input: the samples start at byte 0 and the whole input is data.
    EXPECT_EQ(plan.samples_offset, 0u);
    EXPECT_EQ(plan.input.length, 36u);
    const SoundInfo& sound = plan.sound;
    EXPECT_EQ(sound.format_tag, 17u);
    EXPECT_EQ(sound.data_bytes, 36u);
    EXPECT_EQ(sound.sample_rate, 44100u);
    EXPECT_EQ(sound.bits_per_sample, 4u);
    EXPECT_EQ(sound.channel_count, 1u);
    // 36 bytes of two 4-bit samples each give 72.
    EXPECT_EQ(sound.sample_count, 72u);
    EXPECT_EQ(sound.block_bytes, 36u);
}

} // namespace
