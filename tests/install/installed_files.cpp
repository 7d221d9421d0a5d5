/*
 * Gives the install tests the expected installed paths, a sorted listing of what lies below a
 * folder, and a run of a program with its errors joined to its output. It also checks that an
 * installed tool converts a wave to the same bytes as the built one.
 */
#include "install/installed_files.hpp"

#include "support/run_tool.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

// The fixed paths are already sorted, and only when the page exists are its files and the lintian
// override appended, so only then is a sort needed to match files_below.
std::vector<std::string> installed_files() {
    std::vector<std::string> files = {"bin/ksm",
                                      "libexec/ksm/ksm",
                                      "libexec/ksm/mss32.dll",
                                      "share/doc/ksm/README.md",
                                      "share/doc/ksm/changelog.gz",
                                      "share/doc/ksm/copyright",
                                      "share/man/man1/ksm.1.gz"};
    // The page, when it has been built.
    if (fs::exists(fs::path(KSM_WEB_PAGE_DIR) / "index.html")) {
        for (const std::string& file : files_below(KSM_WEB_PAGE_DIR)) {
            files.push_back("share/ksm/web/" + file);
        }
        files.push_back("share/lintian/overrides/ksm");
        std::sort(files.begin(), files.end());
    }
    return files;
}

std::vector<std::string> files_below(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Symlinks are listed even when they point at folders, so bin/ksm appears; plain folders
        // are left out and links are not descended.
        if (entry.is_symlink() || !entry.is_directory()) {
            files.push_back(entry.path().lexically_relative(root).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void expect_converts_through(const fs::path& program, const fs::path& scratch) {
    WaveLayout layout;
    layout.samples = sine_samples(1000, 1, 8000);
    const struct {
        fs::path program;
        fs::path work;
    } runs[] = {{program, scratch / "installed"}, {KSM_TOOL, scratch / "built"}};
    for (const auto& run : runs) {
        fs::create_directory(run.work);
        write_file(run.work / "a.wav", make_wave(layout));
        const ToolRun result = run_tool(run.program, {"ksm", "-c", "a.wav"}, run.work);
        EXPECT_EQ(result.exit_status, 0) << run.program << ": " << result.output;
    }
    EXPECT_EQ(read_file(runs[0].work / "a.adp"), read_file(runs[1].work / "a.adp"));
}

ToolRun run_joining_errors(const fs::path& program, const std::vector<std::string>& arguments,
                           const fs::path& directory) {
    // sh receives the program as $0 and the arguments as $@; exec replaces the shell with the
    // program, and 2>&1 sends its errors into the captured output.
    std::vector<std::string> shell = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", program.string()};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return run_tool("/bin/sh", shell, directory);
}
