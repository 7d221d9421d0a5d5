// The codec library, loaded once at start and kept for the whole run.
#pragma once

#include "fault.hpp"
#include "ksm_codec/entry_points.hpp"

struct CodecBinding {
    void* library = nullptr;
    AilCompressAdpcm compress = nullptr;
    AilDecompressAdpcm decompress = nullptr;
    AilMemFreeLock release_image = nullptr;
};

// Loads "mss32.dll" from the tool's own directory and resolves its three entry points. Returns
// library_not_loaded or function_not_found when the library or any entry point is missing.
Fault bind_codec(CodecBinding& codec);

// Unloads the library when it was loaded.
void unbind_codec(CodecBinding& codec);
