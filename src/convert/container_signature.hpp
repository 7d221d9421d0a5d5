// Known sound containers recognised by their first bytes. A headerless ADPCM file has no
// signature of its own, so decoding can only refuse what plainly is something else: each
// signature here has at least four fixed bytes, so that ADPCM bytes, which look random, almost
// never match one by chance.
#pragma once

#include "fault.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

enum class Container {
    none, // no known signature: possibly headerless ADPCM
    wave, // RIFF, RF64 or RIFX with the form WAVE
    ogg,
    flac,
    mp3,  // an ID3v2 tag, which leads MP3 files
    aiff, // FORM with the form AIFF or AIFC
    mp4,  // an ISO media file's ftyp box (MP4, M4A, MOV, 3GP)
};

// How many first bytes every signature fits in; fewer may be given, as a short file has.
inline constexpr std::size_t container_signature_bytes = 12;

// The container whose signature `first_bytes` (the file's first bytes, up to
// container_signature_bytes of them) begin with; Container::none when no known one.
Container recognise_container(std::span<const std::uint8_t> first_bytes);

// The container's usual name ("WAVE", "Ogg", "MP3", ...); "" for Container::none.
const char* container_name(Container container);

// The fault that refuses to decode `container` as headerless ADPCM; Fault::none for none.
Fault container_fault(Container container);
