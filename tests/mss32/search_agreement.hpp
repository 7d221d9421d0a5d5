// Whether every instruction set of the block search chooses exactly the plain code's codes on
// this build: the native tests and the page module's check (run in node) share it.
#pragma once

#include <cstddef>
#include <string>

struct SearchAgreement {
    std::size_t compared = 0;     // searches compared, one per block, bound and instruction set
    std::string first_difference; // empty when every one agreed
};

SearchAgreement compare_search_instruction_sets();
