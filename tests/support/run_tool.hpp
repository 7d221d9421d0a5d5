// Runs a program as a user would from a shell, standard input at its end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ToolRun {
    int exit_status = -1; // -1 when the program did not exit normally
    std::string output;   // everything it wrote to standard output
};

struct ToolLimits {
    long long largest_file_bytes = -1; // -1: no limit; otherwise writes past it fail
};

// Runs `program` with `arguments` (the first is what the program sees as its own name) in
// `directory`.
ToolRun run_tool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& directory, ToolLimits limits = {});
