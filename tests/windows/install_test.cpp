// `cmake --install` of this build into a fresh prefix: the tool finds its codec library only in
// its own directory, so the installed program must run from there.
#include "support/peers.hpp"
#include "support/run_tool.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> files_below(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) {
            files.push_back(entry.path().lexically_relative(root).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Install, PutsTheProgramBesideItsLibraryAndTheReadmeWithTheDocuments) {
    const ScratchDirectory scratch;
    const fs::path root = scratch.path;
    const fs::path prefix = root / "prefix";
    const ToolRun install = run_tool(
        KSM_CMAKE, {"cmake", "--install", KSM_BUILD_DIR, "--prefix", prefix.string()}, root);
    ASSERT_EQ(install.exit_status, 0) << install.output;
    EXPECT_EQ(files_below(prefix),
              (std::vector<std::string>{"bin/ksm", "bin/mss32.dll", "share/doc/ksm/README.md"}));

    WaveLayout layout;
    layout.samples = sine_samples(1000, 1, 8000);
    write_file(root / "a.wav", make_wave(layout));
    const ToolRun run = run_tool(prefix / "bin" / "ksm", {"ksm", "-c", "a.wav"}, root);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(fs::exists(root / "a.adp"));
    fs::remove_all(root);
}

} // namespace
