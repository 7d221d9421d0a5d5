// Scratch space for a test, and the peer programs (sox, ffmpeg, libsndfile's tools) run in it.
#pragma once

#include <filesystem>
#include <string>

// A new empty directory of its own, removed with everything in it at the end.
struct ScratchDirectory {
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    std::filesystem::path path;
};

// Whether `program` is on the search path.
bool peer_available(const std::string& program);

// Runs a shell command; true when it exits with status 0.
bool run_command(const std::string& command);
