// The Debian package that `cpack -G DEB` makes from this build, unpacked into a scratch root as
// dpkg would install it, and the installed ksm run through /usr/bin.
#include "install/installed_files.hpp"
#include "support/run_tool.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class DebianPackageTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const auto& [tool, provider] :
             {std::pair{KSM_DPKG_DEB, "dpkg"}, std::pair{KSM_DPKG_SHLIBDEPS, "dpkg-dev"},
              std::pair{KSM_READELF, "binutils"}}) {
            if (std::string(tool).empty()) {
                GTEST_SKIP() << "a tool of " << provider
                             << " is missing (apt-get install dpkg-dev binutils)";
            }
        }
        // -B keeps cpack's staging folder and the package out of the build directory.
        const ToolRun pack = run_tool(KSM_CPACK,
                                      {"cpack", "-G", "DEB", "--config",
                                       std::string(KSM_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                                       scratch.path.string()},
                                      scratch.path);
        ASSERT_EQ(pack.exit_status, 0) << pack.output;
        package = scratch.path / (std::string("ksm_") + KSM_VERSION + "_amd64.deb");
        ASSERT_TRUE(fs::exists(package)) << pack.output;
    }

    ToolRun dpkg_deb(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv{"dpkg-deb"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_tool(KSM_DPKG_DEB, argv, scratch.path);
    }

    ScratchDirectory scratch;
    fs::path package;
};

TEST_F(DebianPackageTest, NamesItselfAndTheLibrariesItNeedsAndRunsNoScripts) {
    const ToolRun fields =
        dpkg_deb({"--field", package.string(), "Package", "Version", "Architecture"});
    EXPECT_EQ(fields.output,
              std::string("Package: ksm\nVersion: ") + KSM_VERSION + "\nArchitecture: amd64\n");
    // From dpkg-shlibdeps: the C and C++ runtimes both binaries link.
    const std::string depends = dpkg_deb({"--field", package.string(), "Depends"}).output;
    for (const char* library : {"libc6", "libstdc++6", "libgcc-s1"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    }
    // The library is private: ldconfig never looks in its folder, and a script that calls it
    // leaves the package half removed ("rc") after dpkg -r.
    const ToolRun control = dpkg_deb({"--ctrl-tarfile", package.string()});
    ASSERT_EQ(control.exit_status, 0);
    for (const char* script : {"preinst", "postinst", "prerm", "postrm", "triggers"}) {
        EXPECT_EQ(control.output.find(std::string("./") + script), std::string::npos) << script;
    }
}

TEST_F(DebianPackageTest, InstallsStrippedBinariesThatRunThroughUsrBin) {
    const fs::path root = scratch.path / "root";
    const ToolRun unpack = dpkg_deb({"--extract", package.string(), root.string()});
    ASSERT_EQ(unpack.exit_status, 0) << unpack.output;
    EXPECT_EQ(files_below(root / "usr"), installed_files());
    for (const char* binary : {"usr/libexec/ksm/ksm", "usr/libexec/ksm/mss32.dll"}) {
        const ToolRun sections = run_tool(
            KSM_READELF, {"readelf", "--section-headers", (root / binary).string()}, scratch.path);
        EXPECT_EQ(sections.exit_status, 0) << binary;
        EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << binary << " has symbols";
        EXPECT_EQ(sections.output.find(".comment"), std::string::npos) << binary;
    }
    expect_converts_through(root / "usr/bin/ksm", scratch.path);
}

// Lintian checks the package as Debian checks its own: every error, warning, note and pedantic
// remark it shows counts. The package is made from release builds, which alone are hardened.
TEST_F(DebianPackageTest, LintianFindsNothingToReport) {
    if (std::string(KSM_LINTIAN).empty()) {
        GTEST_SKIP() << "lintian is not installed (apt-get install lintian)";
    }
    if (std::string(KSM_BUILD_TYPE) != "Release") {
        GTEST_SKIP() << "a " << KSM_BUILD_TYPE << " build is not packaged: lintian checks the "
                     << "package of a Release build";
    }
    const ToolRun run = run_tool(
        KSM_LINTIAN, {"lintian", "--pedantic", "--display-info", package.string()}, scratch.path);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output, "");
}

} // namespace
