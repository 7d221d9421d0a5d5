#include "convert/memory_check.hpp"

#include "ksm_platform/whole_sound_memory.hpp"

#include <cstdlib>

// Probes memory by allocating and at once freeing a block of the image's size; sizes beyond size_t
// count as short.
bool memory_short_for(std::uint64_t image_bytes) {
    if (image_bytes > SIZE_MAX) {
        return true;
    }
    void* block = allocate_whole_sound(static_cast<std::size_t>(image_bytes));
    std::free(block);
    return block == nullptr;
}
