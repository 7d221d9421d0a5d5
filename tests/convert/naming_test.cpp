/*
 * Checks how derive_output_name builds an output name from an input held in a NameBuffer. The last
 * extension in the final path component is swapped for the requested one. A trailing underscore is
 * added when the result equals the input ignoring ASCII case. The table drives one parameterized
 * test, and further tests cover the size limit, find_extension and equal_ignoring_ascii_case.
 */
#include "convert/naming.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// One table row: name becomes the generated test's suffix, input goes to set_name, extension goes
// to derive_output_name, and output is the text expected back.
struct NamingCase {
    const char* name;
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
    // Both calls must succeed before the text is compared; for "VOICE.ADP" and ".adp" the swap
    // gives "VOICE.adp", which matches the input ignoring case, so "VOICE.adp_" is expected.
    ASSERT_TRUE(derive_output_name(output, input, c.extension));
    EXPECT_STREQ(output.text, c.output);
}

const NamingCase naming_cases[] = {
    {"StereoSource", "song.wav", ".adx", "song.adx"},
    {"MonoSource", "speech.wav", ".adp", "speech.adp"},
    {"SameNameGetsTheMark", "voice.adp", ".adp", "voice.adp_"},
    {"SameNameInOtherCaseGetsTheMark", "VOICE.ADP", ".adp", "VOICE.adp_"},
    {"NoExtension", "noext", ".adx", "noext.adx"},
    {"DotInABackslashDirectory", "old.takes\\drums", ".adx", "old.takes\\drums.adx"},
    {"DotInASlashDirectory", "a.b/c", ".adx", "a.b/c.adx"},
    {"DotsInMixedDirectories", "a.b/c.d\\e.wav", ".adp", "a.b/c.d\\e.adp"},
    {"Decoded", "intro.adx", ".wav", "intro.wav"},
    {"DecodedOverItsUpperCaseSource", "intro.WAV", ".wav", "intro.wav_"},
    {"DecodedWithoutExtension", "data", ".wav", "data.wav"},
    {"TrailingDot", "clip.", ".wav", "clip.wav"},
    {"OnlyAnExtension", ".adx", ".wav", ".wav"},
    {"OnlyTheLastExtensionIsReplaced", "music.tar.adx", ".wav", "music.tar.wav"},
    {"EmptyName", "", ".wav", ".wav"},
};

INSTANTIATE_TEST_SUITE_P(Table, OutputNaming, testing::ValuesIn(naming_cases),
                         [](const testing::TestParamInfo<NamingCase>& naming) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each must differ from the rest.
                             return std::string(naming.param.name);
                         });

TEST(OutputNaming, RejectsNamesThatDoNotFit) {
    const std::string longest(NameBuffer::max_bytes, 'a');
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
    // A name of max_bytes with no extension is accepted, but appending ".adx" makes it max_bytes +
    // 4 long, so derivation refuses it.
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
    // The bytes 0xC9 and 0xE9 differ only in bit 0x20, as '[' and '{' do, yet neither pair
    // compares equal: only ASCII letters are folded.
    EXPECT_FALSE(equal_ignoring_ascii_case("\xc9.wav", "\xe9.wav"));
    EXPECT_FALSE(equal_ignoring_ascii_case("[", "{"));
}

} // namespace
