/*
 * Gives each test a private directory from mkdtemp under the temporary path, removed with its
 * contents on destruction with errors ignored, and runs shell commands through std::system,
 * finding peers with command -v.
 */
#include "support/peers.hpp"

#include <cstdlib>
#include <stdexcept>
#include <stdlib.h>

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ksm-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool peer_available(const std::string& program) {
    return run_command("command -v " + program + " >/dev/null 2>&1");
}

bool run_command(const std::string& command) {
    return std::system(command.c_str()) == 0;
}
