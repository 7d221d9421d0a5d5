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
#include "mss32/greedy_blocks.hpp"
#include "mss32/ima_adpcm.hpp"
#include "mss32/pcm.hpp"
#include "support/signals.hpp"
#include "support/test_files.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "codec_lab: %s\n", message.c_str());
    std::exit(1);
}

Pcm16Wave read_pcm_wave(const std::string& path) {
    std::optional<Pcm16Wave> wave = read_pcm16_wave(read_file(path));
    if (!wave) {
        fail(path + " is not a 16-bit PCM WAVE file (convert it with sox first)");
    }
    return *std::move(wave);
}

std::size_t frame_count(const Pcm16Wave& wave) {
    return wave.samples.size() / wave.channel_count;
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
    const Pcm16Wave wave = read_pcm_wave(source);
    std::printf("%zu %u %zu\n", wave.channel_count, wave.sample_rate, frame_count(wave));
}

void write_greedy(const std::string& source, const std::string& out) {
    const Pcm16Wave wave = read_pcm_wave(source);
    const Bytes samples = pcm16_bytes(wave.samples);
    const PcmView pcm{samples.data(), frame_count(wave), wave.channel_count, 2};
    const std::size_t blocks = static_cast<std::size_t>(adpcm_block_count(pcm.frame_count));
    Bytes code(blocks * adpcm_block_bytes_per_channel * pcm.channel_count);
    std::vector<ImaChannelState> states(pcm.channel_count);
    if (pcm.frame_count != 0) {
        encode_greedy_blocks(pcm, 0, blocks, states.data(), code.data());
    }
    write_file(out, code);
}

void wrap(const std::string& in, std::size_t channels, std::size_t rate, std::size_t frames,
          const std::string& out) {
    write_file(out, adpcm_wave_file(read_file(in), channels, static_cast<std::uint32_t>(rate),
                                    static_cast<std::uint32_t>(frames)));
}

void print_snr(const std::string& source, const std::string& decoded) {
    const Pcm16Wave reference = read_pcm_wave(source);
    const Pcm16Wave decoding = read_pcm_wave(decoded);
    if (decoding.channel_count != reference.channel_count ||
        decoding.samples.size() < reference.samples.size()) {
        fail(decoded + " does not cover " + source);
    }
    if (max_abs_difference(reference.samples, decoding.samples) == 0) {
        std::printf("inf\n");
    } else {
        std::printf("%.2f\n", snr_db(reference.samples, decoding.samples));
    }
}

void run(int argc, char** argv) {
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
}

} // namespace

int main(int argc, char** argv) {
    try {
        run(argc, argv);
    } catch (const std::exception& error) {
        fail(error.what()); // the files could not be read or written
    }
    return 0;
}
