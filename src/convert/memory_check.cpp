#include "convert/memory_check.hpp"

#include "codec/large_block.hpp"

#include <cstdlib>

bool memory_short_for(std::uint64_t image_bytes) {
    if (image_bytes > SIZE_MAX) {
        return true;
    }
    void* block = allocate_large_block(static_cast<std::size_t>(image_bytes));
    std::free(block);
    return block == nullptr;
}
