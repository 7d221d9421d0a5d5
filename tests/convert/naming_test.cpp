#include "convert/naming.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NamingCase {
    const char* input;
    const char* extension;
    const char* output;
};

class OutputNaming : public testing::TestWithParam<NamingCase> {};

TEST_P(OutputNaming, DerivesStemExtensionAndCollisionMark) {
    const NamingCase& c = GetParam();
    NameBuffer input;
    ASSERT_TRUE(set_name(input, c.input));
    NameBuffer output;
    ASSERT_TRUE(derive_output_name(output, input, c.extension));
    EXPECT_STREQ(output.text, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputNaming,
    testing::Values(
        NamingCase{"song.wav", ".adx", "song.adx"}, NamingCase{"speech.wav", ".adp", "speech.adp"},
        NamingCase{"voice.adp", ".adp", "voice.adp_"},
        NamingCase{"VOICE.ADP", ".adp", "VOICE.adp_"}, NamingCase{"noext", ".adx", "noext.adx"},
        NamingCase{"old.takes\\drums", ".adx", "old.takes\\drums.adx"},
        NamingCase{"a.b/c", ".adx", "a.b/c.adx"},
        NamingCase{"a.b/c.d\\e.wav", ".adp", "a.b/c.d\\e.adp"},
        NamingCase{"intro.adx", ".wav", "intro.wav"}, NamingCase{"intro.WAV", ".wav", "intro.wav_"},
        NamingCase{"data", ".wav", "data.wav"}, NamingCase{"clip.", ".wav", "clip.wav"},
        NamingCase{".adx", ".wav", ".wav"}, NamingCase{"music.tar.adx", ".wav", "music.tar.wav"},
        NamingCase{"", ".wav", ".wav"}));

TEST(OutputNaming, RejectsNamesThatDoNotFit) {
    const std::string longest(NameBuffer::kMaxBytes, 'a');
    NameBuffer input;
    EXPECT_TRUE(set_name(input, longest.c_str()));
    EXPECT_FALSE(set_name(input, (longest + "a").c_str()));

    NameBuffer output;
    // 255 + ".bin" fits, and so does its ".wav"; 255 + ".wav" needs the collision mark too.
    ASSERT_TRUE(set_name(input, (std::string(255, 'a') + ".bin").c_str()));
    EXPECT_TRUE(derive_output_name(output, input, ".wav"));
    ASSERT_TRUE(set_name(input, (std::string(255, 'a') + ".wav").c_str()));
    EXPECT_FALSE(derive_output_name(output, input, ".wav"));
    ASSERT_TRUE(set_name(input, longest.c_str()));
    EXPECT_FALSE(derive_output_name(output, input, ".adx"));
}

TEST(FindExtension, LooksOnlyInTheLastPathComponent) {
    const char* name = "dir.v2/sub.x\\take.WAV";
    EXPECT_STREQ(find_extension(name), ".WAV");
    EXPECT_EQ(find_extension("dir.v2/take"), nullptr);
    EXPECT_EQ(find_extension("dir.v2\\take"), nullptr);
    EXPECT_STREQ(find_extension("clip."), ".");
}

TEST(EqualIgnoringAsciiCase, FoldsAsciiLettersOnly) {
    EXPECT_TRUE(equal_ignoring_ascii_case("Intro.WAV", "intro.wav"));
    EXPECT_FALSE(equal_ignoring_ascii_case("intro.wav", "intro.wa"));
    EXPECT_FALSE(equal_ignoring_ascii_case("\xc9.wav", "\xe9.wav"));
    EXPECT_FALSE(equal_ignoring_ascii_case("[", "{"));
}

} // namespace
