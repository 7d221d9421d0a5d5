// The README's first command on a machine with CMake and a compiler but no GoogleTest: the build
// leaves the tests out with a note, and the tool it builds converts the bundled sample.
#include "install/installed_files.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(FirstCommand, BuildsAndRunsTheToolWithoutGoogleTest) {
    const ScratchDirectory scratch;
    const fs::path build = scratch.path / "build";
    // As if libgtest-dev were not installed.
    const ToolRun configure = run_joining_errors(KSM_CMAKE,
                                                 {"-S", KSM_SOURCE_DIR, "-B", build.string(),
                                                  "-DCMAKE_CXX_COMPILER=" KSM_CXX_COMPILER,
                                                  "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"},
                                                 scratch.path);
    ASSERT_EQ(configure.exit_status, 0) << configure.output;
    EXPECT_NE(configure.output.find("GoogleTest was not found, so the tests are not built"),
              std::string::npos)
        << configure.output;
    const ToolRun compile =
        run_joining_errors(KSM_CMAKE, {"--build", build.string(), "-j2"}, scratch.path);
    ASSERT_EQ(compile.exit_status, 0) << compile.output;

    fs::copy_file(fs::path(KSM_SOURCE_DIR) / "samples/greeting.wav", scratch.path / "greeting.wav");
    const ToolRun run = run_tool(build / "ksm", {"ksm", "-c", "greeting.wav"}, scratch.path);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(fs::exists(scratch.path / "greeting.adp"));
}

} // namespace
