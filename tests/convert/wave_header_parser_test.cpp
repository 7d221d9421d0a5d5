/*
 * Checks parse_wave_header, which reads a RIFF wave through a ByteSource made of a read callback,
 * its context and the file length. It returns a WaveHeader holding either a Fault or the format,
 * the samples' offset and their byte count. Whole files in memory go through parse and
 * memory_source. SparseFile stands in for files of gigabytes by reporting a length while storing
 * only its head, and it counts reads so tests can bound how far the parser walks.
 */
#include "convert/wave_header_parser.hpp"
#include "convert/memory_source.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A file of `length` bytes that begins with `head` and holds zeros after it, as a sparse file
// would; counts the reads made from it.
struct SparseFile {
    Bytes head;
    std::uint64_t length = 0;
    // Incremented on every call to the read callback, including reads at or past the end.
    int reads = 0;
};

// Builds a source over file, which must outlive it because the context is a pointer to it. A read
// returns min(byte_count, length - offset) bytes, zeros overlaid with head where they overlap, and
// 0 from the end onwards. With a 36-byte head, 64 bytes at offset 20 give head bytes 20 to 35
// followed by 48 zeros.
ByteSource sparse_source(SparseFile& file) {
    const ReadAt read_sparse = [](void* context, std::uint64_t offset, void* bytes,
                                  std::size_t byte_count) -> std::size_t {
        SparseFile& from = *static_cast<SparseFile*>(context);
        ++from.reads;
        if (offset >= from.length) {
            return 0;
        }
        const std::size_t copied =
            static_cast<std::size_t>(std::min<std::uint64_t>(byte_count, from.length - offset));
        auto* out = static_cast<std::uint8_t*>(bytes);
        std::fill(out, out + copied, 0);
        if (offset < from.head.size()) {
            const std::size_t from_head =
                std::min(copied, from.head.size() - static_cast<std::size_t>(offset));
            std::memcpy(out, from.head.data() + offset, from_head);
        }
        return copied;
    };
    return {read_sparse, &file, file.length};
}

WaveHeader parse(const Bytes& file) {
    // The source reads from file's own bytes, which stay alive for the whole parse.
    MemoryBytes memory{file.data(), file.size()};
    return parse_wave_header(memory_source(memory));
}

const char* fault_name(Fault fault) {
    switch (fault) {
    case Fault::none:
        return "none";
    case Fault::corrupted_or_empty:
        return "corrupted or empty";
    case Fault::invalid_wave:
        return "invalid wave";
    case Fault::already_compressed:
        return "already compressed";
    case Fault::too_large:
        return "too large";
    // The five cases above are the faults the parser is expected to give; anything else prints as
    // one catch-all name so a mismatch still reads as text.
    default:
        return "a fault the parser never reports";
    }
}

// Every case must parse without a fault. A declared data size is trimmed to the bytes present, so
// 0x7fffffff gives 400. A RIFF size of 0 is accepted, and widths that are not whole bytes are
// rounded up to whole bytes.
TEST(WaveHeaderParser, FindsTheFormatAndTheSamples) {
    const struct {
        const char* name;
        Bytes file;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
        std::uint64_t samples_offset;
        std::uint32_t data_bytes;
    } cases[] = {
        {"canonical", wave_with([](WaveLayout&) {}), 1, 44100, 16, 44, 400},
        {"stereo 8-bit at 8000", wave_with([](WaveLayout& l) {
             l.channels = 2;
             l.sample_rate = 8000;
             l.bits_per_sample = 8;
         }),
         2, 8000, 8, 44, 400},
        {"LIST and odd-sized chunk before the data", wave_with([](WaveLayout& l) {
             // A 27-byte LIST chunk padded to 28 and a 3-byte fact chunk padded to 4 take 36 and
             // 12 bytes with their 8-byte chunk headers, so the samples start at 44 + 36 + 12.
             l.chunks_before_data = wave_chunk("LIST", Bytes(27, 'x'));
             const Bytes fact = wave_chunk("fact", {1, 2, 3});
             l.chunks_before_data.insert(l.chunks_before_data.end(), fact.begin(), fact.end());
         }),
         1, 44100, 16, 44 + 36 + 12, 400},
        {"odd format extra is padded", wave_with([](WaveLayout& l) { l.format_extra = {0}; }), 1,
         44100, 16, 46, 400},
        {"extensible 24-bit PCM", wave_with([](WaveLayout& l) {
             l.format_tag = 0xFFFE;
             l.format_extra = extensible_format(24, 1);
             l.bits_per_sample = 24;
             l.channels = 6;
         }),
         6, 44100, 24, 68, 400},
        {"data size beyond the file", wave_with([](WaveLayout& l) { l.data_bytes = 0x7fffffff; }),
         1, 44100, 16, 44, 400},
        {"data size short of the file", wave_with([](WaveLayout& l) { l.data_bytes = 100; }), 1,
         44100, 16, 44, 100},
        {"RIFF size 0", patched(wave_with([](WaveLayout&) {}), 4, {0, 0, 0, 0}), 1, 44100, 16, 44,
         400},
        {"one frame", wave_with([](WaveLayout& l) {
             l.samples = {1, 2};
         }),
         1, 44100, 16, 44, 2},
        // Widths that are no whole number of bytes come as their containers.
        {"12-bit in 16-bit containers", wave_with([](WaveLayout& l) { l.bits_per_sample = 12; }), 1,
         44100, 16, 44, 400},
        {"20-bit in 24-bit containers", wave_with([](WaveLayout& l) { l.bits_per_sample = 20; }), 1,
         44100, 24, 44, 400},
        {"1-bit in bytes", wave_with([](WaveLayout& l) { l.bits_per_sample = 1; }), 1, 44100, 8, 44,
         400},
        {"1820 channels, the most a block size can take", wave_with([](WaveLayout& l) {
             // 1820 channels parse, while 1821 are refused as invalid_wave in the next test; one
             // 16-bit frame here is 3640 bytes.
             l.channels = 1820;
             l.samples = Bytes(2 * 1820, 1);
         }),
         1820, 44100, 16, 44, 3640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveHeader header = parse(c.file);
        EXPECT_EQ(fault_name(header.fault), std::string("none"));
        // Reported as 1 even for the extensible PCM case, whose tag on disk is 0xFFFE.
        EXPECT_EQ(header.format_tag, 1);
        EXPECT_EQ(header.channels, c.channels);
        EXPECT_EQ(header.sample_rate, c.rate);
        EXPECT_EQ(header.bits_per_sample, c.bits);
        EXPECT_EQ(header.samples_offset, c.samples_offset);
        EXPECT_EQ(header.data_bytes, c.data_bytes);
    }
}

TEST(WaveHeaderParser, NamesWhatIsWrong) {
    const Bytes good = wave_with([](WaveLayout&) {});
    // The first 36 bytes are the RIFF header and the format chunk; a LIST chunk follows, and no
    // data chunk ever does.
    Bytes no_data(good.begin(), good.begin() + 36);
    const Bytes list = wave_chunk("LIST", {'I', 'N', 'F', 'O'});
    no_data.insert(no_data.end(), list.begin(), list.end());
    // Patched offsets hit the header's fields: 0 and 3 the RIFF id, 8 the form type, 12 the first
    // chunk id, 16 the format chunk size. No samples, or fewer than one frame (2 bytes at 16-bit
    // mono, 6 at 24-bit stereo), is corrupted_or_empty. Any format but integer PCM, including an
    // extensible one without a full subformat, is already_compressed.
    const struct {
        const char* name;
        Bytes file;
        Fault fault;
    } cases[] = {
        {"empty", {}, Fault::corrupted_or_empty},
        {"43 bytes", Bytes(good.begin(), good.begin() + 43), Fault::corrupted_or_empty},
        {"lower-case riff", patched(good, 0, {'r', 'i', 'f', 'f'}), Fault::invalid_wave},
        {"RIFX", patched(good, 3, {'X'}), Fault::invalid_wave},
        {"not WAVE", patched(good, 8, {'A', 'V', 'I', ' '}), Fault::invalid_wave},
        {"list before format", patched(good, 12, {'L', 'I', 'S', 'T'}), Fault::invalid_wave},
        {"format chunk of 14 bytes", patched(good, 16, {14}), Fault::invalid_wave},
        {"IMA ADPCM", wave_with([](WaveLayout& l) { l.format_tag = 17; }),
         Fault::already_compressed},
        {"floating point", wave_with([](WaveLayout& l) { l.format_tag = 3; }),
         Fault::already_compressed},
        {"extensible float", wave_with([](WaveLayout& l) {
             l.format_tag = 0xFFFE;
             l.format_extra = extensible_format(32, 3);
         }),
         Fault::already_compressed},
        {"extensible with a short format chunk",
         wave_with([](WaveLayout& l) { l.format_tag = 0xFFFE; }), Fault::already_compressed},
        {"zero channels", wave_with([](WaveLayout& l) { l.channels = 0; }), Fault::invalid_wave},
        {"no data chunk", no_data, Fault::invalid_wave},
        {"format size past the end", patched(good, 16, {0xf0, 0xff, 0xff, 0xff}),
         Fault::invalid_wave},
        {"empty data chunk", wave_with([](WaveLayout& l) { l.samples.clear(); }),
         Fault::corrupted_or_empty},
        {"declared data missing", Bytes(good.begin(), good.begin() + 44),
         Fault::corrupted_or_empty},
        {"less than one frame", wave_with([](WaveLayout& l) { l.samples = {1}; }),
         Fault::corrupted_or_empty},
        {"0-bit", wave_with([](WaveLayout& l) { l.bits_per_sample = 0; }), Fault::invalid_wave},
        {"33-bit", wave_with([](WaveLayout& l) { l.bits_per_sample = 33; }), Fault::invalid_wave},
        {"1821 channels", wave_with([](WaveLayout& l) {
             l.channels = 1821;
             l.samples = Bytes(2 * 1821, 1);
         }),
         Fault::invalid_wave},
        {"less than one 24-bit stereo frame", wave_with([](WaveLayout& l) {
             l.channels = 2;
             l.bits_per_sample = 24;
             l.samples = Bytes(5, 1);
         }),
         Fault::corrupted_or_empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing names rather than enum values makes a failure print both faults as words.
        EXPECT_EQ(fault_name(parse(c.file).fault), std::string(fault_name(c.fault)));
    }
}

TEST(WaveHeaderParser, AReadThatFailsIsAnInvalidFile) {
    Bytes file = wave_with([](WaveLayout&) {});
    SparseFile unreadable{file, file.size()};
    ByteSource source = sparse_source(unreadable);
    // Every read now returns nothing while the length still claims the full file, and that is
    // reported as invalid_wave rather than corrupted_or_empty.
    source.read_at = [](void*, std::uint64_t, void*, std::size_t) -> std::size_t { return 0; };
    EXPECT_EQ(fault_name(parse_wave_header(source).fault), std::string("invalid wave"));
}

// Streaming writers declare 0xFFFFFFFF when they do not know the size; the samples then run to
// the end of the file, and a RIFF file cannot describe more than 4 GiB - 1 bytes of them.
TEST(WaveHeaderParser, SamplesBeyondWhatRiffCanDescribeAreTooLarge) {
    // The header's data chunk declares 0xFFFFFFFF and holds no samples. Each case patches the
    // declared size at offset 40, least significant byte first. SparseFile then supplies the
    // present bytes as zeros without storing them.
    const Bytes head = wave_with([](WaveLayout& l) {
        l.samples.clear();
        l.data_bytes = 0xFFFFFFFF;
    });
    const std::uint64_t largest = 0xFFFFFFFF;
    const struct {
        const char* name;
        std::uint32_t declared;
        std::uint64_t present;
        Fault fault;
        std::uint32_t data_bytes;
    } cases[] = {
        {"unknown size, 4.5 GB present", 0xFFFFFFFF, 4'500'000'000, Fault::too_large, 0},
        {"unknown size, one byte too many", 0xFFFFFFFF, largest + 1, Fault::too_large, 0},
        {"unknown size, exactly the most", 0xFFFFFFFF, largest, Fault::none, 0xFFFFFFFF},
        {"known size, more bytes after it", 1000, 4'500'000'000, Fault::none, 1000},
    };
    // With the unknown size the samples run to the end, so 44 + present decides: exactly
    // 0xFFFFFFFF bytes is accepted, and one more is too_large with data_bytes 0. A known size of
    // 1000 is taken as is, whatever follows it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SparseFile file{patched(head, 40,
                                {static_cast<std::uint8_t>(c.declared),
                                 static_cast<std::uint8_t>(c.declared >> 8),
                                 static_cast<std::uint8_t>(c.declared >> 16),
                                 static_cast<std::uint8_t>(c.declared >> 24)}),
                        44 + c.present};
        const WaveHeader header = parse_wave_header(sparse_source(file));
        EXPECT_EQ(fault_name(header.fault), std::string(fault_name(c.fault)));
        EXPECT_EQ(header.data_bytes, c.data_bytes);
    }
}

// Zeros where a chunk should be, a long run of empty chunks, or a chunk whose size points past
// the file cost a few reads and no walk to the end one header at a time.
TEST(WaveHeaderParser, MalformedLongFilesAreRefusedInAFewReads) {
    const Bytes good = wave_with([](WaveLayout&) {});
    const Bytes format_only(good.begin(), good.begin() + 36);
    // The header and format chunk are followed by zeros up to 100 MB, and the all-zero chunk
    // header after the format chunk must end the parse within three reads.
    SparseFile zeros{format_only, 100'000'000};
    EXPECT_EQ(fault_name(parse_wave_header(sparse_source(zeros)).fault),
              std::string("invalid wave"));
    EXPECT_LE(zeros.reads, 3);

    Bytes empty_chunks = format_only;
    for (int i = 0; i < 100'000; ++i) {
        const Bytes empty_junk = {'J', 'U', 'N', 'K', 0, 0, 0, 0};
        empty_chunks.insert(empty_chunks.end(), empty_junk.begin(), empty_junk.end());
    }
    SparseFile junk{empty_chunks, empty_chunks.size()};
    EXPECT_EQ(fault_name(parse_wave_header(sparse_source(junk)).fault),
              std::string("invalid wave"));
    // 100,000 empty JUNK chunks make 800,036 bytes, so the bound is 2 + 12 + 1 = 15 reads, about
    // one per 64 KiB rather than one per chunk.
    EXPECT_LE(junk.reads, 2 + static_cast<int>(empty_chunks.size() / (64 * 1024)) + 1);

    Bytes past_end = format_only;
    const Bytes huge_list = {'L', 'I', 'S', 'T', 0xf0, 0xff, 0xff, 0xff};
    past_end.insert(past_end.end(), huge_list.begin(), huge_list.end());
    // A LIST size reaching far past the 100 MB length must be refused without reading toward it.
    SparseFile pointing_away{past_end, 100'000'000};
    EXPECT_EQ(fault_name(parse_wave_header(sparse_source(pointing_away)).fault),
              std::string("invalid wave"));
    EXPECT_LE(pointing_away.reads, 3);
}

} // namespace
