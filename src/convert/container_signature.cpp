#include "convert/container_signature.hpp"

#include <algorithm>
#include <array>

namespace {

using Signature = std::span<const std::uint8_t>;

bool has_text_at(Signature bytes, std::size_t offset, const char (&text)[5]) {
    return bytes.size() >= offset + 4 && std::equal(text, text + 4, bytes.subspan(offset).begin());
}

std::uint32_t u32_be_at(Signature bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) << 24 |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

bool is_wave(Signature bytes) {
    return (has_text_at(bytes, 0, "RIFF") || has_text_at(bytes, 0, "RF64") ||
            has_text_at(bytes, 0, "RIFX")) &&
           has_text_at(bytes, 8, "WAVE");
}

// Every Ogg page starts with the capture pattern and stream structure version 0.
bool is_ogg(Signature bytes) {
    return has_text_at(bytes, 0, "OggS") && bytes.size() > 4 && bytes[4] == 0;
}

// The marker, then the header of the STREAMINFO block, which always comes first and is 34 bytes
// long; its top bit marks the last block.
bool is_flac(Signature bytes) {
    return has_text_at(bytes, 0, "fLaC") && bytes.size() >= 8 && (bytes[4] & 0x7f) == 0 &&
           bytes[5] == 0 && bytes[6] == 0 && bytes[7] == 34;
}

// An ID3v2 tag: "ID3", a major version 2 to 4, revision 0, a flags byte, then the tag size in
// four bytes of seven bits each.
bool is_id3_tag(Signature bytes) {
    if (bytes.size() < 10 || !std::equal(bytes.begin(), bytes.begin() + 3, "ID3")) {
        return false;
    }
    const bool known_version = bytes[3] >= 2 && bytes[3] <= 4 && bytes[4] == 0;
    return known_version && std::all_of(bytes.begin() + 6, bytes.begin() + 10,
                                        [](std::uint8_t b) { return b < 0x80; });
}

bool is_aiff(Signature bytes) {
    return has_text_at(bytes, 0, "FORM") &&
           (has_text_at(bytes, 8, "AIFF") || has_text_at(bytes, 8, "AIFC"));
}

// The ftyp box opens an ISO media file: its big-endian size, "ftyp", a major brand, a minor
// version and whole 4-byte compatible brands, so at least 16 bytes and a multiple of 4. Writers
// list a few brands; a size of 256 or more is taken as no such box.
bool is_mp4(Signature bytes) {
    if (!has_text_at(bytes, 4, "ftyp")) {
        return false;
    }
    const std::uint32_t box_bytes = u32_be_at(bytes, 0);
    return box_bytes >= 16 && box_bytes < 256 && box_bytes % 4 == 0;
}

struct KnownContainer {
    Container container;
    bool (*matches)(Signature bytes);
    const char* name;
    Fault fault;
};

constexpr std::array<KnownContainer, 6> known_containers = {{
    {Container::wave, is_wave, "WAVE", Fault::is_wave_file},
    {Container::ogg, is_ogg, "Ogg", Fault::is_ogg_file},
    {Container::flac, is_flac, "FLAC", Fault::is_flac_file},
    {Container::mp3, is_id3_tag, "MP3", Fault::is_mp3_file},
    {Container::aiff, is_aiff, "AIFF", Fault::is_aiff_file},
    {Container::mp4, is_mp4, "MP4", Fault::is_mp4_file},
}};

const KnownContainer* find_known(Container container) {
    const auto known = std::find_if(
        known_containers.begin(), known_containers.end(),
        [container](const KnownContainer& entry) { return entry.container == container; });
    return known != known_containers.end() ? &*known : nullptr;
}

} // namespace

Container recognise_container(std::span<const std::uint8_t> first_bytes) {
    for (const KnownContainer& known : known_containers) {
        if (known.matches(first_bytes)) {
            return known.container;
        }
    }
    return Container::none;
}

const char* container_name(Container container) {
    const KnownContainer* known = find_known(container);
    return known != nullptr ? known->name : "";
}

Fault container_fault(Container container) {
    const KnownContainer* known = find_known(container);
    return known != nullptr ? known->fault : Fault::none;
}
