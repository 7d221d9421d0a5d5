#include "image_memory.hpp"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void* allocate_image_memory(std::size_t size) {
#if defined(__linux__)
    // A fresh image is written page by page, and each first touch of a 4 KiB page faults; where
    // faults are dear (virtual machines) that costs more than decoding. Large images ask for
    // 2 MiB pages instead, which the kernel gives out only when asked and only on 2 MiB
    // boundaries. std::free releases aligned_alloc memory like any other.
    constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;
    if (size >= huge_page_bytes && size <= SIZE_MAX - huge_page_bytes) {
        const std::size_t rounded =
            (size + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
        void* memory = std::aligned_alloc(huge_page_bytes, rounded);
        if (memory != nullptr) {
            madvise(memory, rounded, MADV_HUGEPAGE);
        }
        return memory;
    }
#endif
    return std::malloc(size);
}
