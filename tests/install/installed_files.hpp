// What the install tests check of an installed ksm, wherever it was installed, and how they
// run the tools that install it.
#pragma once

#include "support/peers.hpp"
#include "support/run_tool.hpp"

#include <filesystem>
#include <string>
#include <vector>

// Every file and link below `root`, relative to it and sorted; folders are left out.
std::vector<std::string> files_below(const std::filesystem::path& root);

// `files` and, when this build has the page, the page's files in `folder`, sorted.
std::vector<std::string> with_page_files(std::vector<std::string> files, const std::string& folder);

// Runs the installed `program` on a short wave in a work folder under `scratch`, and expects
// the same ADPCM file the ksm of this build writes.
void expect_converts_through(const std::filesystem::path& program,
                             const std::filesystem::path& scratch);

// run_tool for programs that report on their standard error: it is joined to the output.
ToolRun run_joining_errors(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& directory);
