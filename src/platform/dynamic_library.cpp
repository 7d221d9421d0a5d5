/*
 * Builds library loading and function lookup on each platform's primitives: a library loads only
 * by full path from the executable's directory, and a lookup tries the exact name before its
 * undecorated form.
 */
#include "platform/dynamic_library.hpp"

#include <cstring>
#include <string>

namespace {

// "_Name@12" -> "Name"; any other name -> empty.
std::string undecorated_name(const char* name) {
    const char* at = std::strrchr(name, '@');
    // Each test refuses one shape: "Name@4" has no underscore, "_@4" no name, "_Name@" no digits,
    // and "_Na@me" letters after the last @.
    if (name[0] != '_' || at == nullptr || at == name + 1 || at[1] == '\0' ||
        std::strspn(at + 1, "0123456789") != std::strlen(at + 1)) {
        return {};
    }
    return std::string(name + 1, at);
}

} // namespace

void* load_library_beside_executable(const char* file_name) {
    const std::string directory = executable_directory();
    return directory.empty() ? nullptr : load_library_at(directory + file_name);
}

void* find_library_function(void* library, const char* decorated_name) {
    if (void* function = find_exported_symbol(library, decorated_name)) {
        return function;
    }
    const std::string plain = undecorated_name(decorated_name);
    return plain.empty() ? nullptr : find_exported_symbol(library, plain.c_str());
}
