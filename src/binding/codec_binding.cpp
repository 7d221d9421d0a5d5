/*
 * Loads the codec library and fills a CodecBinding with its three entry points; unbind_codec
 * undoes this by unloading and resetting every field to null. A bind that fails on a missing entry
 * point leaves the library loaded and the binding partly filled, so unbind_codec still releases
 * it.
 */
#include "binding/codec_binding.hpp"

#include "platform/dynamic_library.hpp"

namespace {

template <typename Function> Function find_function(void* library, const char* name) {
    return reinterpret_cast<Function>(find_library_function(library, name));
}

} // namespace

Fault bind_codec(CodecBinding& codec) {
    codec.library = load_library_beside_executable("mss32.dll");
    if (codec.library == nullptr) {
        return Fault::library_not_loaded;
    }
    // All three are looked up before any is checked.
    codec.compress = find_function<AilCompressAdpcm>(codec.library, "_AIL_compress_ADPCM@12");
    codec.decompress = find_function<AilDecompressAdpcm>(codec.library, "_AIL_decompress_ADPCM@12");
    codec.release_image = find_function<AilMemFreeLock>(codec.library, "_AIL_mem_free_lock@4");
    if (codec.compress == nullptr || codec.decompress == nullptr ||
        codec.release_image == nullptr) {
        return Fault::function_not_found;
    }
    return Fault::none;
}

void unbind_codec(CodecBinding& codec) {
    if (codec.library != nullptr) {
        unload_library(codec.library);
        // Resetting the whole binding clears every entry point along with the handle, and a second
        // call finds library null and does nothing.
        codec = {};
    }
}
