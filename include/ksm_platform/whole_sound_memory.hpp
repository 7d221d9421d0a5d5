// Memory for a whole sound at once: the tool's block of input data and the codec library's images.
// Released with std::free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Returns `size` bytes, or null when they cannot be had.
inline void* allocate_whole_sound(std::size_t size) {
#if defined(__linux__)
    // A fresh block is filled page by page, and each first touch of a 4 KiB page faults; where
    // faults are dear (virtual machines) that costs more than decoding. Large blocks ask for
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
