// Memory for the images the library hands out; the caller gives it back through
// AIL_mem_free_lock, which releases it with std::free.
#pragma once

#include <cstddef>

// Returns `size` bytes for an image, or null when they cannot be had.
void* allocate_image_memory(std::size_t size);
