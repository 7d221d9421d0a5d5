// The README's first command on a fresh machine: a plain configure and build makes the tool and
// its library alone, without the tests or the page, and the tool converts the bundled sample.
#include "install/installed_files.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string readme() {
    std::ifstream file(fs::path(KSM_SOURCE_DIR) / "README.md");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(FirstCommand, BuildsOnlyTheToolAndItsLibraryAndConvertsTheSample) {
    // The steps below are the README's, with the scratch folder for the build.
    EXPECT_NE(readme().find("\n    cmake -S . -B build/release && cmake --build build/release -j2 "
                            "&& build/release/ksm -c samples/greeting.wav\n"),
              std::string::npos);
    const ScratchDirectory scratch;
    const fs::path build = scratch.path / "build";
    const ToolRun configure = run_joining_errors(
        KSM_CMAKE,
        {"-S", KSM_SOURCE_DIR, "-B", build.string(), "-DCMAKE_CXX_COMPILER=" KSM_CXX_COMPILER},
        scratch.path);
    ASSERT_EQ(configure.exit_status, 0) << configure.output;
    const ToolRun compile =
        run_joining_errors(KSM_CMAKE, {"--build", build.string(), "-j2"}, scratch.path);
    ASSERT_EQ(compile.exit_status, 0) << compile.output;
    EXPECT_FALSE(fs::exists(build / "ksm_unit_tests")) << compile.output;
    EXPECT_EQ(compile.output.find("Building the page"), std::string::npos) << compile.output;

    fs::copy_file(fs::path(KSM_SOURCE_DIR) / "samples/greeting.wav", scratch.path / "greeting.wav");
    const ToolRun run = run_tool(build / "ksm", {"ksm", "-c", "greeting.wav"}, scratch.path);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(fs::exists(scratch.path / "greeting.adp"));
}

TEST(FirstCommand, AskingForTestsWithoutGoogleTestSaysSoAndConfigures) {
    const ScratchDirectory scratch;
    // As if libgtest-dev were not installed.
    const ToolRun configure =
        run_joining_errors(KSM_CMAKE,
                           {"-S", KSM_SOURCE_DIR, "-B", (scratch.path / "build").string(),
                            "-DCMAKE_CXX_COMPILER=" KSM_CXX_COMPILER, "-DKSM_BUILD_TESTS=ON",
                            "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"},
                           scratch.path);
    EXPECT_EQ(configure.exit_status, 0) << configure.output;
    EXPECT_NE(configure.output.find("GoogleTest was not found, so the tests are not built"),
              std::string::npos)
        << configure.output;
}

} // namespace
