/*
 * Builds test signals and scores decoded audio against them, writes IMA ADPCM WAVE files and reads
 * back 16-bit PCM ones byte by byte, and runs blocks through AIL_decompress_ADPCM.
 * decode_through_library hands the library a SoundInfo over raw blocks, then parses the returned
 * image with pcm16_wave_samples, so a library result is judged by the same reader as any other
 * WAVE. random_blocks gives the input that both the library and adpcm_wave_file take.
 * ScratchDirectory and run_command let tests run peer tools on files outside the process.
 */
#include "codec_test_support.hpp"

#include "sound_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace {

std::uint32_t read_u32(const std::uint8_t* at) {
    // The top byte is widened before its shift: shifted as an int, a byte of 0x80 or more would
    // reach the sign bit.
    return static_cast<std::uint32_t>(at[0] | (at[1] << 8) | (at[2] << 16)) |
           (static_cast<std::uint32_t>(at[3]) << 24);
}

// Low byte first and only bits 0 to 15 kept, so 0x1234 appends 34 12.
void append_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Two halves, low first: 20 appends 14 00 00 00.
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    append_u16(out, value & 0xFFFFU);
    append_u16(out, value >> 16);
}

// Copies exactly four characters and no terminator, so `id` must have at least four.
void append_id(std::vector<std::uint8_t>& out, const char* id) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(id[i]));
    }
}

} // namespace

std::vector<std::int16_t> sine_frames(std::size_t frame_count, std::size_t channel_count,
                                      double amplitude) {
    std::vector<std::int16_t> frames(frame_count * channel_count);
    for (std::size_t frame = 0; frame < frame_count; ++frame) {
        for (std::size_t channel = 0; channel < channel_count; ++channel) {
            // Channel 0 runs at 440 Hz, channel 1 at 550 Hz and so on, taken at 44100 frames a
            // second; the channel number added to the phase (in radians) offsets each channel too.
            const double cycles_per_frame = (440.0 + 110.0 * static_cast<double>(channel)) / 44100;
            const double phase =
                2 * std::numbers::pi * cycles_per_frame * static_cast<double>(frame) +
                static_cast<double>(channel);
            frames[frame * channel_count + channel] =
                static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
        }
    }
    return frames;
}

std::vector<std::int16_t> noise_frames(std::size_t frame_count, std::size_t channel_count,
                                       double amplitude, std::uint32_t seed) {
    // A fixed seed yields the same engine sequence on every run, so a failing case repeats.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<std::int16_t> frames(frame_count * channel_count);
    for (std::int16_t& sample : frames) {
        sample = static_cast<std::int16_t>(std::lround(uniform(random)));
    }
    return frames;
}

double snr_db(const std::vector<std::int16_t>& reference,
              const std::vector<std::int16_t>& decoded) {
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        // `at` throws when `decoded` is shorter than `reference`; extra decoded samples are never
        // read.
        const double difference = static_cast<double>(decoded.at(i)) - reference[i];
        signal += static_cast<double>(reference[i]) * reference[i];
        noise += difference * difference;
    }
    // Noise is floored at 1e-9, so an exact match gives a large finite value instead of a division
    // by zero; signal energy 1000 over noise 1 gives 30 dB, and a silent reference gives minus
    // infinity.
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

int max_abs_difference(const std::vector<std::int16_t>& reference,
                       const std::vector<std::int16_t>& decoded) {
    int largest = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        // The samples are promoted to int before the subtraction, so 32767 against -32768 yields
        // 65535.
        largest = std::max(largest, std::abs(decoded.at(i) - reference[i]));
    }
    return largest;
}

std::vector<std::uint8_t> random_blocks(std::mt19937& random, std::size_t block_count,
                                        std::size_t channel_count) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> step_index(0, 88);
    // Each block holds 36 bytes per channel, and the channels' 4-byte headers open it one after
    // another.
    std::vector<std::uint8_t> blocks(block_count * 36 * channel_count);
    for (std::uint8_t& value : blocks) {
        value = static_cast<std::uint8_t>(byte(random));
    }
    for (std::size_t block = 0; block < block_count; ++block) {
        for (std::size_t channel = 0; channel < channel_count; ++channel) {
            // Block 1 of a stereo stream puts channel 1's header at 1 * 72 + 4 = 76; bytes 0 and 1
            // keep their random first sample.
            std::uint8_t* header = &blocks[block * 36 * channel_count + 4 * channel];
            header[2] = static_cast<std::uint8_t>(step_index(random));
            header[3] = 0;
        }
    }
    return blocks;
}

std::vector<std::uint8_t> adpcm_wave_file(const std::vector<std::uint8_t>& blocks,
                                          std::size_t channel_count, std::uint32_t sample_rate,
                                          std::uint32_t fact_frames) {
    const auto channels = static_cast<std::uint32_t>(channel_count);
    const auto data_bytes = static_cast<std::uint32_t>(blocks.size());
    std::vector<std::uint8_t> file;
    append_id(file, "RIFF");
    // 52 counts "WAVE" (4), the fmt chunk with its header (28), the fact chunk with its header
    // (12) and the data chunk's own header (8).
    append_u32(file, 52 + data_bytes);
    append_id(file, "WAVE");
    append_id(file, "fmt ");
    // 16 bytes of the common format fields, then 2 for the extra-size field and 2 for the samples
    // per block.
    append_u32(file, 20);
    append_u16(file, 0x11);
    append_u16(file, channels);
    append_u32(file, sample_rate);
    // A block of 36 bytes per channel holds 65 frames, so 22050 Hz mono gives 22050 * 36 / 65 =
    // 12212 bytes a second after integer division.
    append_u32(file, sample_rate * 36 * channels / 65);
    append_u16(file, 36 * channels);
    append_u16(file, 4);
    append_u16(file, 2);
    // 65 frames per block: one sample in the 4-byte header, then 32 bytes of two nibbles each.
    append_u16(file, 65);
    append_id(file, "fact");
    append_u32(file, 4);
    // The frame count is taken as given, not derived from the blocks, so a test can declare any
    // count.
    append_u32(file, fact_frames);
    append_id(file, "data");
    append_u32(file, data_bytes);
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

std::vector<std::int16_t> pcm16_wave_samples(const std::vector<std::uint8_t>& file) {
    // Only the RIFF and WAVE words are checked; the fmt chunk is never read, so any data chunk is
    // taken as 16-bit samples.
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        return {};
    }
    std::size_t offset = 12;
    while (offset + 8 <= file.size()) {
        const std::uint32_t chunk_bytes = read_u32(file.data() + offset + 4);
        const std::size_t body = offset + 8;
        if (std::memcmp(file.data() + offset, "data", 4) == 0) {
            // A chunk claiming more bytes than remain is cut to what is present, and an odd last
            // byte is dropped by the halving.
            const std::size_t bytes = std::min<std::size_t>(chunk_bytes, file.size() - body);
            std::vector<std::int16_t> samples(bytes / 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                samples[i] =
                    static_cast<std::int16_t>(file[body + 2 * i] | (file[body + 2 * i + 1] << 8));
            }
            return samples;
        }
        // Chunks are padded to an even size: a 7-byte chunk puts the next header at body + 8. An
        // oversized length moves the offset past the end, which ends the loop.
        offset = body + chunk_bytes + (chunk_bytes & 1U);
    }
    return {};
}

std::vector<std::int16_t> decode_through_library(const std::vector<std::uint8_t>& blocks,
                                                 std::size_t channel_count) {
    SoundInfo info{};
    info.format_tag = 0x11;
    info.data = blocks.data();
    info.data_bytes = static_cast<std::uint32_t>(blocks.size());
    // The rate and width are fixed; only the channel count and the 36 bytes per channel follow the
    // caller.
    info.sample_rate = 22050;
    info.bits_per_sample = 4;
    info.channel_count = static_cast<std::uint32_t>(channel_count);
    info.block_bytes = static_cast<std::uint32_t>(36 * channel_count);
    void* image = nullptr;
    std::uint32_t image_bytes = 0;
    // EXPECT_NE records a failure but lets the test go on, so a null image is turned into an empty
    // result next.
    EXPECT_NE(AIL_decompress_ADPCM(&info, &image, &image_bytes), 0);
    if (image == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    std::vector<std::int16_t> samples =
        pcm16_wave_samples(std::vector<std::uint8_t>(bytes, bytes + image_bytes));
    AIL_mem_free_lock(image);
    return samples;
}

std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopenable file reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

ScratchDirectory::ScratchDirectory() {
    // Must run inside a test: outside one, gtest has no current test to name the directory after.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("ksm_codec_") + test->test_suite_name() + "_" + test->name() +
                       "_" + std::to_string(std::random_device{}());
    // Parameterised test names contain '/', which would otherwise make nested directories.
    std::replace(name.begin(), name.end(), '/', '_');
    path = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path);
}

ScratchDirectory::~ScratchDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool peer_available(const std::string& program) {
    // `program` is passed to the shell unquoted; its output is discarded and only the status
    // counts.
    return run_command("command -v " + program + " >/dev/null 2>&1");
}

bool run_command(const std::string& command) {
    // std::system also reports failure when no shell can be started, so a missing shell reads as
    // false.
    return std::system(command.c_str()) == 0;
}
