// The comparison of the block search's instruction sets as a program of its own, for the build
// of the page's WebAssembly module, which runs it in node: SIMD against the plain code there.
#include "search_agreement.hpp"

#include <cstdio>

int main() {
    const SearchAgreement agreement = compare_search_instruction_sets();
    if (!agreement.first_difference.empty()) {
        std::printf("The block search differs from the plain code's: %s\n",
                    agreement.first_difference.c_str());
        return 1;
    }
    std::printf("%zu searches compared: every instruction set finds the plain code's codes\n",
                agreement.compared);
    return agreement.compared > 0 ? 0 : 1;
}
