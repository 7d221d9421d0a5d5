// Processors other than x86 have the portable extension only, vectorised as far as the build's
// target allows.
#include "mss32/path_extension.hpp"

SearchInstructionSet fastest_search_instruction_set() {
    return SearchInstructionSet::portable;
}

std::vector<SearchInstructionSet> available_search_instruction_sets() {
    return {SearchInstructionSet::portable};
}

Extension extend_paths(SearchInstructionSet /*instruction_set*/, const SearchPaths& paths,
                       const ExtensionRequest& request, BlockSearchScratch& scratch) {
    return extend_paths_portable(paths, request, scratch);
}
