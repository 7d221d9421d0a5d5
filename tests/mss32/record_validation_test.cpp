// Records the entry points must refuse: each returns 0 and no image, whatever was in the output
// pointer before. Records at the edge of what is allowed are accepted.
#include "ksm_codec/entry_points.hpp"
#include "mss32_test_support.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Entry { compress, decompress };

struct BadRecord {
    const char* what;
    Entry entry;
    void (*spoil)(SoundInfo& info);
    bool image_out = true;       // pass an image pointer
    bool image_bytes_out = true; // pass an image length pointer
};

// Enough bytes for 5 channels of 32-bit samples or of ADPCM blocks.
const std::vector<std::uint8_t> some_bytes(2000, 0x11);

SoundInfo good_record(Entry entry) {
    return entry == Entry::compress ? pcm_record(some_bytes.data(), some_bytes.size(), 16, 2, 22050)
                                    : adpcm_record(some_bytes.data(), some_bytes.size(), 2, 22050);
}

std::int32_t call(Entry entry, const SoundInfo* info, void** image, std::uint32_t* image_bytes) {
    return entry == Entry::compress ? AIL_compress_ADPCM(info, image, image_bytes)
                                    : AIL_decompress_ADPCM(info, image, image_bytes);
}

void no_change(SoundInfo&) {}

const BadRecord bad_records[] = {
    {"compress without image pointer", Entry::compress, no_change, false, true},
    {"compress without length pointer", Entry::compress, no_change, true, false},
    {"decompress without image pointer", Entry::decompress, no_change, false, true},
    {"decompress without length pointer", Entry::decompress, no_change, true, false},
    {"compress without data", Entry::compress, [](SoundInfo& i) { i.data = nullptr; }},
    {"decompress without data", Entry::decompress, [](SoundInfo& i) { i.data = nullptr; }},
    {"compress with no channels", Entry::compress, [](SoundInfo& i) { i.channel_count = 0; }},
    {"decompress with no channels", Entry::decompress, [](SoundInfo& i) { i.channel_count = 0; }},
    // 36 * 1821 no longer fits the 16-bit block-align field.
    {"compress with 1821 channels", Entry::compress, [](SoundInfo& i) { i.channel_count = 1821; }},
    {"decompress with 1821 channels", Entry::decompress,
     [](SoundInfo& i) { i.channel_count = 1821; }},
    {"compress with 2^32-1 channels", Entry::compress,
     [](SoundInfo& i) { i.channel_count = 0xFFFFFFFFU; }},
    {"compress with 0 bits", Entry::compress, [](SoundInfo& i) { i.bits_per_sample = 0; }},
    {"compress with 4 bits", Entry::compress, [](SoundInfo& i) { i.bits_per_sample = 4; }},
    {"compress with 12 bits", Entry::compress, [](SoundInfo& i) { i.bits_per_sample = 12; }},
    {"compress with 33 bits", Entry::compress, [](SoundInfo& i) { i.bits_per_sample = 33; }},
    {"compress with 64 bits", Entry::compress, [](SoundInfo& i) { i.bits_per_sample = 64; }},
    {"compress with no data bytes", Entry::compress,
     [](SoundInfo& i) {
         i.data = nullptr;
         i.data_bytes = 0;
     }},
    {"compress with less than one frame", Entry::compress, [](SoundInfo& i) { i.data_bytes = 3; }},
    // Nearly 4 GiB of mono blocks decode to about 14 GiB; refused before a byte is read.
    {"decompress beyond a RIFF file", Entry::decompress,
     [](SoundInfo& i) {
         i.channel_count = 1;
         i.data_bytes = 0xFFFFFFFFU;
     }},
};

TEST(RecordValidation, BadRecordsGiveNoImage) {
    for (const BadRecord& bad : bad_records) {
        SCOPED_TRACE(bad.what);
        SoundInfo info = good_record(bad.entry);
        bad.spoil(info);
        int sentinel = 0;
        void* image = &sentinel;
        std::uint32_t image_bytes = 12345;
        EXPECT_EQ(call(bad.entry, &info, bad.image_out ? &image : nullptr,
                       bad.image_bytes_out ? &image_bytes : nullptr),
                  0);
        if (bad.image_out && bad.image_bytes_out) {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(image_bytes, 0U);
        }
    }
}

TEST(RecordValidation, NullRecordGivesNoImage) {
    for (Entry entry : {Entry::compress, Entry::decompress}) {
        int sentinel = 0;
        void* image = &sentinel;
        std::uint32_t image_bytes = 12345;
        EXPECT_EQ(call(entry, nullptr, &image, &image_bytes), 0);
        EXPECT_EQ(image, nullptr);
    }
}

TEST(RecordValidation, EdgesThatAreAccepted) {
    struct Edge {
        const char* what;
        Entry entry;
        void (*adjust)(SoundInfo& info);
        std::uint32_t image_bytes;
    };
    const Edge edges[] = {
        // 1820 channels of 16-bit samples: 2000 bytes make no whole frame; 8-bit ones make 1.
        {"compress with 1820 channels", Entry::compress,
         [](SoundInfo& i) {
             i.channel_count = 1820;
             i.bits_per_sample = 8;
         },
         60 + 36 * 1820},
        // Only the header, with an empty data chunk: an empty sound is still a sound.
        {"decompress of no bytes", Entry::decompress,
         [](SoundInfo& i) {
             i.data = nullptr;
             i.data_bytes = 0;
         },
         44},
        // 65 frames and a byte: the partial frame is left out, or it would start a second block.
        {"compress with a partial last frame", Entry::compress,
         [](SoundInfo& i) {
             i.channel_count = 1;
             i.data_bytes = 131;
         },
         60 + 36},
        // The format tag, bits and block size of a decompression record are not needed.
        {"decompress ignoring format fields", Entry::decompress,
         [](SoundInfo& i) {
             i.format_tag = 1;
             i.bits_per_sample = 16;
             i.block_bytes = 0;
             i.data_bytes = 72;
         },
         44 + 65 * 4},
    };
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.what);
        SoundInfo info = good_record(edge.entry);
        edge.adjust(info);
        void* image = nullptr;
        std::uint32_t image_bytes = 0;
        ASSERT_NE(call(edge.entry, &info, &image, &image_bytes), 0);
        EXPECT_NE(image, nullptr);
        EXPECT_EQ(image_bytes, edge.image_bytes);
        AIL_mem_free_lock(image);
    }
}

TEST(RecordValidation, FreeingNullIsHarmless) {
    AIL_mem_free_lock(nullptr);
}

} // namespace
