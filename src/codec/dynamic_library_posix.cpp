#include "codec/dynamic_library.hpp"

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

std::string executable_directory() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

// "_Name@12" -> "Name"; any other name -> empty.
std::string undecorated_name(const char* name) {
    const char* at = std::strrchr(name, '@');
    if (name[0] != '_' || at == nullptr || at == name + 1 || at[1] == '\0' ||
        std::strspn(at + 1, "0123456789") != std::strlen(at + 1)) {
        return {};
    }
    return std::string(name + 1, at);
}

} // namespace

void* load_library_beside_executable(const char* file_name) {
    const std::string directory = executable_directory();
    if (directory.empty()) {
        return nullptr;
    }
    return dlopen((directory + file_name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* find_library_function(void* library, const char* decorated_name) {
    if (void* function = dlsym(library, decorated_name)) {
        return function;
    }
    const std::string plain = undecorated_name(decorated_name);
    return plain.empty() ? nullptr : dlsym(library, plain.c_str());
}

void unload_library(void* library) {
    dlclose(library);
}
