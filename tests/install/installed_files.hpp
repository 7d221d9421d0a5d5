// What the install tests check of an installed ksm, wherever it was installed, and how they
// run the tools that install it.
#pragma once

#include "support/peers.hpp"
#include "support/run_tool.hpp"

#include <filesystem>
#include <string>
#include <vector>

// What an installation puts below its prefix, sorted; the page too when this build has it.
std::vector<std::string> installed_files();

// Every file and link below `root`, relative to it and sorted; folders are left out.
std::vector<std::string> files_below(const std::filesystem::path& root);

// Runs the installed `program` on a short wave in a work folder under `scratch`, and expects
// the same ADPCM file the ksm of this build writes.
void expect_converts_through(const std::filesystem::path& program,
                             const std::filesystem::path& scratch);

// run_tool for programs that report on their standard error: it is joined to the output.
ToolRun run_joining_errors(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& directory);
