#include "failing_allocation.hpp"

#include <atomic>
#include <cstddef>
#include <new>

namespace {

std::atomic<unsigned> allocations_left{0};

bool this_allocation_fails() {
    unsigned left = allocations_left.load();
    while (left != 0) {
        if (allocations_left.compare_exchange_weak(left, left - 1)) {
            return left == 1;
        }
    }
    return false;
}

} // namespace

void fail_allocation(unsigned nth) {
    allocations_left.store(nth);
}

// The linker sends every call of the wrapped functions here, and __real_NAME to the function
// itself (the sanitizer's, where there is one). _Znwm is operator new(std::size_t) on LP64.
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
void* __real__Znwm(std::size_t size);

void* __wrap_malloc(std::size_t size) {
    return this_allocation_fails() ? nullptr : __real_malloc(size);
}

void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size) {
    return this_allocation_fails() ? nullptr : __real_aligned_alloc(alignment, size);
}

void* __wrap__Znwm(std::size_t size) {
    if (this_allocation_fails()) {
        throw std::bad_alloc();
    }
    return __real__Znwm(size);
}
}
