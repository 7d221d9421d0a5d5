// codec_lab: the small steps of bench/compare.sh that no installed program does.
//
//   codec_lab info SOURCE.wav            prints "CHANNELS RATE FRAMES" of a 16-bit PCM WAVE file
//   codec_lab greedy SOURCE.wav OUT      writes the greedy reference code of it: headerless
//                                        blocks of 36 bytes per channel, like `ksm -c`
//   codec_lab wrap IN CHANNELS RATE FRAMES OUT.wav
//                                        puts headerless blocks into an IMA ADPCM WAVE file, so
//                                        any decoder can read them
//   codec_lab snr SOURCE.wav DECODED.wav prints the SNR in dB of a decoding over the source's
//                                        length (both 16-bit PCM WAVE files)
//
// Exits with status 1 and a message on standard error when a file cannot be used.
#include "greedy_blocks.hpp"
#include "ima_adpcm.hpp"
#include "ksm_codec/little_endian.hpp"
#include "pcm.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t riff_header_bytes = 12;
constexpr std::size_t chunk_header_bytes = 8;
constexpr std::size_t fmt_tag_offset = 0;
constexpr std::size_t fmt_channels_offset = 2;
constexpr std::size_t fmt_rate_offset = 4;
constexpr std::size_t fmt_bits_offset = 14;
constexpr std::size_t fmt_pcm_bytes = 16;
constexpr std::uint16_t format_tag_pcm = 1;
constexpr std::uint16_t format_tag_ima_adpcm = 0x11;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "codec_lab: %s\n", message.c_str());
    std::exit(1);
}

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot open " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        fail("cannot write " + path);
    }
}

struct PcmWave {
    std::size_t channel_count = 0;
    std::uint32_t sample_rate = 0;
    Bytes samples; // interleaved little-endian 16-bit samples
};

PcmWave read_pcm_wave(const std::string& path) {
    const Bytes file = read_bytes(path);
    if (file.size() < riff_header_bytes || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        fail(path + " is not a WAVE file");
    }
    PcmWave wave;
    bool format_seen = false;
    for (std::size_t at = riff_header_bytes; at + chunk_header_bytes <= file.size();) {
        const std::uint8_t* chunk = file.data() + at;
        const std::size_t size = read_u32_le(chunk + 4);
        const std::size_t available = std::min(size, file.size() - at - chunk_header_bytes);
        const std::uint8_t* body = chunk + chunk_header_bytes;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= fmt_pcm_bytes) {
            if (read_u16_le(body + fmt_tag_offset) != format_tag_pcm ||
                read_u16_le(body + fmt_bits_offset) != 16) {
                fail(path + " is not 16-bit PCM (convert it with sox first)");
            }
            wave.channel_count = read_u16_le(body + fmt_channels_offset);
            wave.sample_rate = read_u32_le(body + fmt_rate_offset);
            format_seen = wave.channel_count != 0;
        } else if (std::memcmp(chunk, "data", 4) == 0 && format_seen) {
            const std::size_t frame_bytes = 2 * wave.channel_count;
            wave.samples.assign(body, body + available / frame_bytes * frame_bytes);
            return wave;
        }
        at += chunk_header_bytes + size + (size & 1);
    }
    fail(path + " has no format chunk before its data chunk");
}

std::size_t frame_count(const PcmWave& wave) {
    return wave.samples.size() / (2 * wave.channel_count);
}

std::size_t parse_count(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') {
        fail(std::string("not a number: ") + text);
    }
    return static_cast<std::size_t>(value);
}

void print_info(const std::string& source) {
    const PcmWave wave = read_pcm_wave(source);
    std::printf("%zu %u %zu\n", wave.channel_count, wave.sample_rate, frame_count(wave));
}

void write_greedy(const std::string& source, const std::string& out) {
    const PcmWave wave = read_pcm_wave(source);
    const PcmView pcm{wave.samples.data(), frame_count(wave), wave.channel_count, 2};
    const std::size_t blocks = static_cast<std::size_t>(adpcm_block_count(pcm.frame_count));
    Bytes code(blocks * adpcm_block_bytes_per_channel * pcm.channel_count);
    std::vector<ImaChannelState> states(pcm.channel_count);
    std::vector<std::int16_t> frames(adpcm_frames_per_block * pcm.channel_count);
    if (pcm.frame_count != 0) {
        encode_greedy_blocks(pcm, 0, blocks, states.data(), frames.data(), code.data());
    }
    write_bytes(out, code);
}

void append_u16(Bytes& bytes, std::size_t value) {
    bytes.resize(bytes.size() + 2);
    write_u16_le(bytes.data() + bytes.size() - 2, static_cast<std::uint16_t>(value));
}

void append_u32(Bytes& bytes, std::size_t value) {
    bytes.resize(bytes.size() + 4);
    write_u32_le(bytes.data() + bytes.size() - 4, static_cast<std::uint32_t>(value));
}

void append_id(Bytes& bytes, const char* id) {
    bytes.insert(bytes.end(), id, id + 4);
}

void wrap(const std::string& in, std::size_t channels, std::size_t rate, std::size_t frames,
          const std::string& out) {
    const Bytes blocks = read_bytes(in);
    const std::size_t block_align = adpcm_block_bytes_per_channel * channels;
    Bytes file;
    append_id(file, "RIFF");
    append_u32(file, 52 + blocks.size());
    append_id(file, "WAVE");
    append_id(file, "fmt ");
    append_u32(file, 20);
    append_u16(file, format_tag_ima_adpcm);
    append_u16(file, channels);
    append_u32(file, rate);
    append_u32(file, rate * block_align / adpcm_frames_per_block);
    append_u16(file, block_align);
    append_u16(file, 4); // bits per sample
    append_u16(file, 2); // extra format bytes
    append_u16(file, adpcm_frames_per_block);
    append_id(file, "fact");
    append_u32(file, 4);
    append_u32(file, frames);
    append_id(file, "data");
    append_u32(file, blocks.size());
    file.insert(file.end(), blocks.begin(), blocks.end());
    write_bytes(out, file);
}

void print_snr(const std::string& source, const std::string& decoded) {
    const PcmWave reference = read_pcm_wave(source);
    const PcmWave decoding = read_pcm_wave(decoded);
    if (decoding.channel_count != reference.channel_count ||
        decoding.samples.size() < reference.samples.size()) {
        fail(decoded + " does not cover " + source);
    }
    double signal = 0;
    double noise = 0;
    for (std::size_t at = 0; at < reference.samples.size(); at += 2) {
        const double expected = static_cast<std::int16_t>(read_u16_le(&reference.samples[at]));
        const double got = static_cast<std::int16_t>(read_u16_le(&decoding.samples[at]));
        signal += expected * expected;
        noise += (expected - got) * (expected - got);
    }
    if (noise == 0) {
        std::printf("inf\n");
    } else {
        std::printf("%.2f\n", 10 * std::log10(std::max(signal, 1.0) / noise));
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "info" && argc == 3) {
        print_info(argv[2]);
    } else if (command == "greedy" && argc == 4) {
        write_greedy(argv[2], argv[3]);
    } else if (command == "wrap" && argc == 7) {
        wrap(argv[2], parse_count(argv[3]), parse_count(argv[4]), parse_count(argv[5]), argv[6]);
    } else if (command == "snr" && argc == 4) {
        print_snr(argv[2], argv[3]);
    } else {
        fail("usage: codec_lab info SOURCE.wav | greedy SOURCE.wav OUT | "
             "wrap IN CHANNELS RATE FRAMES OUT.wav | snr SOURCE.wav DECODED.wav");
    }
    return 0;
}
