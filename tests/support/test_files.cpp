#include "support/test_files.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <stdlib.h>

void append_le16(Bytes& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append_le32(Bytes& bytes, std::uint32_t value) {
    append_le16(bytes, value & 0xffff);
    append_le16(bytes, value >> 16);
}

void append_tag(Bytes& bytes, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(tag[i]));
    }
}

std::uint16_t le16_at(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

std::uint32_t le32_at(const Bytes& bytes, std::size_t offset) {
    return le16_at(bytes, offset) | static_cast<std::uint32_t>(le16_at(bytes, offset + 2)) << 16;
}

Bytes make_wave(const WaveLayout& layout) {
    Bytes wave;
    append_tag(wave, "RIFF");
    append_le32(wave, 0); // patched below
    append_tag(wave, "WAVE");
    append_tag(wave, "fmt ");
    append_le32(wave, static_cast<std::uint32_t>(16 + layout.format_extra.size()));
    const std::uint32_t block_align = layout.channels * ((layout.bits_per_sample + 7u) / 8u);
    append_le16(wave, layout.format_tag);
    append_le16(wave, layout.channels);
    append_le32(wave, layout.sample_rate);
    append_le32(wave, layout.sample_rate * block_align);
    append_le16(wave, block_align);
    append_le16(wave, layout.bits_per_sample);
    wave.insert(wave.end(), layout.format_extra.begin(), layout.format_extra.end());
    if (layout.format_extra.size() % 2 != 0) {
        wave.push_back(0);
    }
    wave.insert(wave.end(), layout.chunks_before_data.begin(), layout.chunks_before_data.end());
    append_tag(wave, "data");
    append_le32(wave, layout.data_bytes >= 0 ? static_cast<std::uint32_t>(layout.data_bytes)
                                             : static_cast<std::uint32_t>(layout.samples.size()));
    wave.insert(wave.end(), layout.samples.begin(), layout.samples.end());
    const auto riff_size = static_cast<std::uint32_t>(wave.size() - 8);
    for (int i = 0; i < 4; ++i) {
        wave[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff_size >> (8 * i));
    }
    return wave;
}

Bytes sine_samples(std::size_t frames, unsigned channels, double period, double amplitude) {
    Bytes samples;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (unsigned channel = 0; channel < channels; ++channel) {
            const double phase =
                2 * std::numbers::pi * (static_cast<double>(frame) / period + 0.25 * channel);
            const auto value = static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
            append_le16(samples, static_cast<std::uint16_t>(value));
        }
    }
    return samples;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::filesystem::path make_temporary_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ksm-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

std::vector<std::string> directory_listing(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
