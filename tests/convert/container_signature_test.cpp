/*
 * Checks recognise_container against a table of file openings, each known signature beside its
 * near misses, then container_name and container_fault for each container, and finally
 * refuse_known_container on sources in memory. The near misses show how much of each header must
 * hold before a container is named; anything less is left to decode as raw blocks.
 */
#include "convert/container_signature.hpp"
#include "convert/memory_source.hpp"
#include "convert/raw_adpcm.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The first bytes of a file, written as text with \x escapes.
Bytes first_bytes(const std::string& text) {
    // Every byte of the string is kept, embedded zeros included.
    return Bytes(text.begin(), text.end());
}

// Each entry's bytes are built with an explicit length so its zero bytes survive; a plain literal
// would stop at the first zero.
const struct {
    const char* what;
    std::string bytes;
    // Container::none means the bytes are left to decode as headerless ADPCM.
    Container container;
} signature_cases[] = {
    {"RIFF WAVE", std::string("RIFF\x24\x08\0\0WAVEfmt ", 16), Container::wave},
    {"RF64 WAVE", std::string("RF64\xff\xff\xff\xffWAVEds64", 16), Container::wave},
    {"RIFX WAVE", std::string("RIFX\0\0\x08\x24WAVEfmt ", 16), Container::wave},
    {"Ogg page", std::string("OggS\0\x02\0\0\0\0\0\0", 12), Container::ogg},
    {"FLAC STREAMINFO", std::string("fLaC\0\0\0\x22\x10\0\x10\0", 12), Container::flac},
    {"FLAC, STREAMINFO last", std::string("fLaC\x80\0\0\x22\x10\0\x10\0", 12), Container::flac},
    {"ID3v2.2", std::string("ID3\x02\0\0\0\0\x01\x7f", 10), Container::mp3},
    {"ID3v2.3", std::string("ID3\x03\0\0\0\0\x10\x23", 10), Container::mp3},
    {"ID3v2.4", std::string("ID3\x04\0\x80\0\x01\x7f\x7f", 10), Container::mp3},
    {"AIFF", std::string("FORM\0\0\x10\0AIFFCOMM", 16), Container::aiff},
    {"AIFC", std::string("FORM\0\0\x10\0AIFCFVER", 16), Container::aiff},
    {"MP4",
     std::string("\0\0\0\x20"
                 "ftypisom\0\0\x02\0",
                 16),
     Container::mp4},
    {"M4A",
     std::string("\0\0\0\x1c"
                 "ftypM4A \0\0\0\0",
                 16),
     Container::mp4},
    // Near misses decode as today.
    {"RIFF without WAVE", std::string("RIFF\x24\x08\0\0AVI LIST", 16), Container::none},
    {"lower-case riff", std::string("riff\x24\x08\0\0WAVEfmt ", 16), Container::none},
    {"RIFF cut before its form", std::string("RIFF\x24\x08\0\0WAV", 11), Container::none},
    {"Ogg of another version", std::string("OggS\x01\x02\0\0", 8), Container::none},
    {"fLaC, first block not STREAMINFO", std::string("fLaC\x04\0\0\x22", 8), Container::none},
    {"fLaC, STREAMINFO of a wrong size", std::string("fLaC\0\0\0\x21", 8), Container::none},
    {"fLaC alone", "fLaC", Container::none},
    {"ID3v2.1", std::string("ID3\x01\0\0\0\0\0\x10", 10), Container::none},
    {"ID3v2.5", std::string("ID3\x05\0\0\0\0\0\x10", 10), Container::none},
    {"ID3, revision 1", std::string("ID3\x03\x01\0\0\0\0\x10", 10), Container::none},
    {"ID3, size byte over 7 bits", std::string("ID3\x03\0\0\0\0\x80\x10", 10), Container::none},
    {"ID3 cut short", std::string("ID3\x03\0\0\0\0\x10", 9), Container::none},
    {"FORM of another form", std::string("FORM\0\0\x10\08SVX", 12), Container::none},
    {"ftyp box too small",
     std::string("\0\0\0\x0c"
                 "ftypisom",
                 12),
     Container::none},
    {"ftyp box of an odd size",
     std::string("\0\0\0\x1d"
                 "ftypisom",
                 12),
     Container::none},
    {"ftyp box too large",
     std::string("\0\0\x01\0"
                 "ftypisom",
                 12),
     Container::none},
    {"ftyp elsewhere", std::string("\0\0\0\x20\0ftypisom", 13), Container::none},
    {"empty", "", Container::none},
    // The tool's own blocks: step index 0 to 88, then a zero byte.
    {"ADPCM block header", std::string("\x34\x12\x58\0\x88\x77", 6), Container::none},
};

TEST(ContainerSignature, KnownSignaturesAreRecognisedAndNearMissesAreNot) {
    for (const auto& c : signature_cases) {
        // The case's label names the failing entry, since all cases run in one test.
        EXPECT_EQ(recognise_container(first_bytes(c.bytes)), c.container) << c.what;
    }
}

// Container::none maps to an empty name and to Fault::none, so a source it describes is never
// refused.
TEST(ContainerSignature, EachContainerHasItsNameAndFault) {
    const struct {
        Container container;
        const char* name;
        Fault fault;
    } cases[] = {
        {Container::none, "", Fault::none},          {Container::wave, "WAVE", Fault::is_wave_file},
        {Container::ogg, "Ogg", Fault::is_ogg_file}, {Container::flac, "FLAC", Fault::is_flac_file},
        {Container::mp3, "MP3", Fault::is_mp3_file}, {Container::aiff, "AIFF", Fault::is_aiff_file},
        {Container::mp4, "MP4", Fault::is_mp4_file},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(container_name(c.container), c.name);
        EXPECT_EQ(container_fault(c.container), c.fault) << c.name;
    }
}

// Only the first bytes count: a signature later in the file, or a file longer than the
// signatures, changes nothing.
TEST(ContainerSignature, TheSourceIsJudgedByItsFirstBytes) {
    Bytes wave = make_wave({});
    // The memory view points into `wave`, which must outlive the source made from it.
    MemoryBytes wave_memory{wave.data(), wave.size()};
    EXPECT_EQ(refuse_known_container(memory_source(wave_memory)), Fault::is_wave_file);

    // Seventy-two bytes of 0x11 put the RIFF signature at offset 72, past the bytes judged, so
    // nothing is refused.
    Bytes blocks(72, 0x11);
    blocks.insert(blocks.end(), wave.begin(), wave.end());
    MemoryBytes blocks_memory{blocks.data(), blocks.size()};
    EXPECT_EQ(refuse_known_container(memory_source(blocks_memory)), Fault::none);

    // Three bytes are too short for the 10-byte ID3 header, as the "ID3 cut short" case shows, so
    // the source passes.
    Bytes tag = first_bytes("ID3");
    MemoryBytes tag_memory{tag.data(), tag.size()};
    EXPECT_EQ(refuse_known_container(memory_source(tag_memory)), Fault::none);
}

} // namespace
