/*
 * Backs the loader layer with dlopen and dlsym, and finds the executable's directory through the
 * /proc/self/exe link.
 */
#include "platform/dynamic_library.hpp"

#include <dlfcn.h>
#include <string>
#include <unistd.h>

std::string executable_directory() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // A result that fills the whole 4096-byte buffer may be cut short, so it counts as not found.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

void* load_library_at(const std::string& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* find_exported_symbol(void* library, const char* name) {
    return dlsym(library, name);
}

void unload_library(void* library) {
    dlclose(library);
}
