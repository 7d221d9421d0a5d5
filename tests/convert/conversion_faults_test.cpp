// What each conversion step returns when it fails, and the one text the front end shows for it.
#include "convert/compress.hpp"
#include "convert/decompress.hpp"
#include "convert/raw_adpcm.hpp"
#include "fault.hpp"
#include "ksm_codec/little_endian.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Stand-in codec entry points: each hands out an image the test lays out, or refuses.
Bytes handed_image;
// When set, hand_out returns 0 and leaves the out-parameters untouched.
bool refuse = false;
// Counts releases of non-null images, so a test can see that a refused image was freed.
int released = 0;

std::int32_t hand_out(void** image, std::uint32_t* image_bytes) {
    if (refuse) {
        return 0;
    }
    *image = std::malloc(handed_image.size() + 1);
    std::memcpy(*image, handed_image.data(), handed_image.size());
    *image_bytes = static_cast<std::uint32_t>(handed_image.size());
    return 1;
}

std::int32_t KSM_CODEC_CALL stand_in_compress(const SoundInfo*, void** image,
                                              std::uint32_t* image_bytes) {
    return hand_out(image, image_bytes);
}

std::int32_t KSM_CODEC_CALL stand_in_decompress(const SoundInfo*, void** image,
                                                std::uint32_t* image_bytes) {
    return hand_out(image, image_bytes);
}

// Frees with std::free to match hand_out's malloc; a null pointer is freed but not counted.
void KSM_CODEC_CALL stand_in_release(void* image) {
    released += image != nullptr ? 1 : 0;
    std::free(image);
}

class ConversionFaultTest : public testing::Test {
  protected:
    void SetUp() override {
        refuse = false;
        released = 0;
        // 400 bytes of 16-bit mono PCM at 44100 Hz, format tag 1.
        sound.format_tag = 1;
        sound.data = samples.data();
        sound.data_bytes = static_cast<std::uint32_t>(samples.size());
        sound.sample_rate = 44100;
        sound.bits_per_sample = 16;
        sound.channel_count = 1;
    }

    // A compression image: a 60-byte header whose data size at offset 56 is `declared`, then
    // `present` bytes.
    static Bytes compression_image(std::uint32_t declared, std::size_t present) {
        // Filled with 0x5A; compression_image(36, 36) is 96 bytes with 36 stored little-endian at
        // bytes 56 to 59.
        Bytes image(60 + present, 0x5A);
        write_u32_le(image.data() + 56, declared);
        return image;
    }

    const CodecBinding codec = {nullptr, stand_in_compress, stand_in_decompress, stand_in_release};
    Bytes samples = Bytes(400, 1);
    SoundInfo sound{};
};

TEST_F(ConversionFaultTest, CompressionHandsOutTheBlocksOrRefusesWithItsImageReleased) {
    handed_image = compression_image(36, 36);
    const CodecOutput good = compress_sound(codec, sound);
    EXPECT_EQ(good.fault, Fault::none);
    EXPECT_EQ(good.byte_count, 36u);
    ASSERT_NE(good.image, nullptr);
    // The blocks follow the 60-byte header inside the same image, so no second copy is made.
    EXPECT_EQ(good.bytes, static_cast<const std::uint8_t*>(good.image.get()) + 60);

    const struct {
        const char* name;
        Bytes image;
        bool refused;
        int released;
    } cases[] = {
        {"refused", {}, true, 0},
        {"image shorter than its header", Bytes(59, 0), false, 1},
        {"no blocks", compression_image(0, 36), false, 1},
        {"more blocks declared than present", compression_image(37, 36), false, 1},
    };
    // Each bad image must end as compression_failed with no image kept; `released` is 1 when an
    // image was handed out and 0 when the call was refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handed_image = c.image;
        refuse = c.refused;
        released = 0;
        const CodecOutput output = compress_sound(codec, sound);
        EXPECT_EQ(output.fault, Fault::compression_failed);
        EXPECT_EQ(output.image, nullptr);
        EXPECT_EQ(released, c.released);
    }
}

TEST_F(ConversionFaultTest, DecompressionCutsTheSilenceOrRefuses) {
    WaveLayout layout;
    layout.samples = Bytes(100, 3);
    // 100 bytes of 3 followed by 5000 zero bytes, so the silence to cut sits at the end.
    layout.samples.resize(100 + 5000, 0);
    handed_image = make_wave(layout);
    const CodecOutput good = decompress_sound(codec, sound);
    EXPECT_EQ(good.fault, Fault::none);
    // 44 header bytes and the 100 sounding bytes, plus 8 of the zero bytes that the cut keeps.
    EXPECT_EQ(good.byte_count, 44u + 100 + 8);

    refuse = true;
    const CodecOutput refused = decompress_sound(codec, sound);
    EXPECT_EQ(refused.fault, Fault::decompression_failed);
    EXPECT_EQ(refused.image, nullptr);
}

// .adx and a name with no extension give two channels, .adp and .wad one, in either case. Too
// short a length is refused (4 bytes for two channels, 3 for one) while 0 passes to fail at its
// read; 0x1'0000'0000 is too large, and so is 0x8000'0000, which still fits 32 bits.
TEST(RawAdpcmDescription, TakesTheChannelsFromTheNameAndRefusesWhatCannotBeDecoded) {
    const struct {
        const char* name;
        std::uint64_t length;
        Fault fault;
        std::uint32_t channels;
    } cases[] = {
        {"music.adx", 72, Fault::none, 2},
        {"voice.ADP", 36, Fault::none, 1},
        {"voice.wad", 36, Fault::none, 1},
        {"no.extension/here", 72, Fault::none, 2},
        {"empty.adp", 0, Fault::none, 1}, // left to its read, which fails
        {"short.adx", 4, Fault::corrupted_or_empty, 2},
        {"short.adp", 3, Fault::corrupted_or_empty, 1},
        {"huge.adx", 0x1'0000'0000, Fault::too_large, 2},
        {"decodes too large.adp", 0x8000'0000, Fault::too_large, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundInfo sound{};
        EXPECT_EQ(describe_raw_adpcm(c.name, c.length, sound), c.fault);
        // The channel count is set even when the length is refused.
        EXPECT_EQ(sound.channel_count, c.channels);
        if (c.fault == Fault::none) {
            EXPECT_EQ(sound.format_tag, 17u);
            EXPECT_EQ(sound.sample_rate, 44100u);
            EXPECT_EQ(sound.block_bytes, 36u * c.channels);
            EXPECT_EQ(sound.data_bytes, c.length);
        }
    }
}

// The name "a%s.wav" holds a printf directive; each text must show it literally, so the name is
// inserted as plain text and never used as a format.
TEST(FaultMessages, EachFaultHasItsTextNamingTheFileItConcerns) {
    const struct {
        Fault fault;
        const char* text;
    } cases[] = {
        {Fault::none, ""},
        {Fault::library_not_loaded, "Error: File 'mss32.dll' cannot be loaded!\n"},
        {Fault::function_not_found, "Error: Function was not found in library 'mss32.dll'!\n"},
        {Fault::name_too_long, "Error: File name a%s.wav is too long\n"},
        {Fault::cannot_read, "Error: File a%s.wav cannot be opened for reading\n"},
        {Fault::cannot_write, "Error: File a%s.wav cannot be opened for writing\n"},
        {Fault::corrupted_or_empty, "Error: File a%s.wav is corrupted or empty\n"},
        {Fault::invalid_wave, "Error: File a%s.wav is an invalid wave file\n"},
        {Fault::already_compressed, "Error: File a%s.wav is already compressed\n"},
        {Fault::too_large, "Error: File a%s.wav is too large\n"},
        {Fault::out_of_memory, "Error: Not enough memory for file a%s.wav\n"},
        {Fault::read_failed, "Error: Read failed for file a%s.wav\n"},
        {Fault::write_failed, "Error: Error writing file a%s.wav! Disk full?\n"},
        {Fault::compression_failed, "Error: Compression failed!\n"},
        {Fault::decompression_failed, "Error: Decompression failed!\n"},
        {Fault::is_wave_file, "Error: File a%s.wav is a WAVE file, not headerless ADPCM\n"},
        {Fault::is_ogg_file, "Error: File a%s.wav is an Ogg file, not headerless ADPCM\n"},
        {Fault::is_flac_file, "Error: File a%s.wav is a FLAC file, not headerless ADPCM\n"},
        {Fault::is_mp3_file, "Error: File a%s.wav is an MP3 file, not headerless ADPCM\n"},
        {Fault::is_aiff_file, "Error: File a%s.wav is an AIFF file, not headerless ADPCM\n"},
        {Fault::is_mp4_file, "Error: File a%s.wav is an MP4 file, not headerless ADPCM\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fault_message(c.fault, "a%s.wav"), c.text);
    }
}

} // namespace
