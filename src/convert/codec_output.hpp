#pragma once

#include "binding/codec_binding.hpp"
#include "fault.hpp"

#include <cstddef>
#include <cstdint>

// What one codec call gave: the image the library allocated, which its release entry point
// frees, and the part of it to write. Without a fault, `image` is never null.
struct CodecOutput {
    Fault fault = Fault::none;
    void* image = nullptr;
    const std::uint8_t* bytes = nullptr;
    std::size_t byte_count = 0;
};

// `output` with `fault`, its image released: a refused call leaves nothing to free.
CodecOutput refused(const CodecBinding& codec, CodecOutput output, Fault fault);
