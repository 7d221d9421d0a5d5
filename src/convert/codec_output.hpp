#pragma once

#include "binding/codec_binding.hpp"
#include "fault.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

// Gives an image back to the library that allocated it, through its release entry point.
struct ImageRelease {
    AilMemFreeLock release_image = nullptr;
    void operator()(void* image) const { release_image(image); }
};

// An image the codec library allocated, freed by the library when its owner goes.
using CodecImage = std::unique_ptr<void, ImageRelease>;

// What one codec call gave: the image, owned here so that exactly one owner frees it, and the
// part of it to write. Without a fault, `image` is never null; with one, there is no image.
struct CodecOutput {
    Fault fault = Fault::none;
    CodecImage image;
    const std::uint8_t* bytes = nullptr;
    std::size_t byte_count = 0;
};

// The answer of a call that gave nothing to write.
inline CodecOutput refused(Fault fault) {
    return {fault, nullptr, nullptr, 0};
}
