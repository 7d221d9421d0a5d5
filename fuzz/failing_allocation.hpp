// Makes one allocation of the code under test fail, so that its out-of-memory paths run. The
// program is linked with --wrap for malloc, aligned_alloc and operator new(std::size_t), whose
// wrappers here count the allocations made while a failure is armed.
#pragma once

// The `nth` allocation from now (1 for the next) fails: malloc and aligned_alloc return null,
// operator new throws std::bad_alloc. 0 disarms. The count is shared by all threads.
void fail_allocation(unsigned nth);

// Arms the failure for the life of a call and disarms it after, so that the checks that follow
// allocate freely.
struct FailingAllocation {
    explicit FailingAllocation(unsigned nth) { fail_allocation(nth); }
    ~FailingAllocation() { fail_allocation(0); }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};
