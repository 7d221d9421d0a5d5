// `cmake --install` of this build into a fresh prefix. The tool finds its codec library beside
// its real path, so it and the library live in a private folder that a link in bin/ reaches.
#include "install/installed_files.hpp"
#include "support/run_tool.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(Install, PutsToolAndLibraryInAPrivateFolderThatBinReaches) {
    const ScratchDirectory scratch;
    const fs::path prefix = scratch.path / "prefix";
    const ToolRun install =
        run_tool(KSM_CMAKE, {"cmake", "--install", KSM_BUILD_DIR, "--prefix", prefix.string()},
                 scratch.path);
    ASSERT_EQ(install.exit_status, 0) << install.output;
    EXPECT_EQ(files_below(prefix), installed_files());
    EXPECT_EQ(fs::read_symlink(prefix / "bin/ksm"), "../libexec/ksm/ksm");
    expect_converts_through(prefix / "bin/ksm", scratch.path);
}

TEST(Install, ManualPageFormatsWithoutWarnings) {
    if (std::string(KSM_GROFF).empty()) {
        GTEST_SKIP() << "groff is not installed (apt-get install groff-base)";
    }
    const fs::path page = fs::path(KSM_SOURCE_DIR) / "packaging/linux/ksm.1";
    // -ww reports every warning, -z keeps the formatted page to itself.
    const ToolRun run = run_joining_errors(
        KSM_GROFF, {"-man", "-Tutf8", "-ww", "-z", page.string()}, fs::current_path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");
}

} // namespace
