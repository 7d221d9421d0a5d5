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

TEST_F(DebianPackageTest, NamesItselfAndTheLibrariesItNeeds) {
    const ToolRun fields =
        dpkg_deb({"--field", package.string(), "Package", "Version", "Architecture"});
    EXPECT_EQ(fields.output,
              std::string("Package: ksm\nVersion: ") + KSM_VERSION + "\nArchitecture: amd64\n");
    // From dpkg-shlibdeps: the C and C++ runtimes both binaries link.
    const std::string depends = dpkg_deb({"--field", package.string(), "Depends"}).output;
    for (const char* library : {"libc6", "libstdc++6", "libgcc-s1"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    }
}

TEST_F(DebianPackageTest, InstallsStrippedBinariesThatRunThroughUsrBin) {
    const fs::path root = scratch.path / "root";
    const ToolRun unpack = dpkg_deb({"--extract", package.string(), root.string()});
    ASSERT_EQ(unpack.exit_status, 0) << unpack.output;
    EXPECT_EQ(files_below(root / "usr"),
              with_page_files({"bin/ksm", "lib/ksm/ksm", "lib/ksm/mss32.dll",
                               "share/doc/ksm/README.md", "share/man/man1/ksm.1"},
                              "share/ksm/web"));
    for (const char* binary : {"usr/lib/ksm/ksm", "usr/lib/ksm/mss32.dll"}) {
        const ToolRun sections = run_tool(
            KSM_READELF, {"readelf", "--section-headers", (root / binary).string()}, scratch.path);
        EXPECT_EQ(sections.exit_status, 0) << binary;
        EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << binary << " has symbols";
    }
    expect_converts_through(root / "usr/bin/ksm", scratch.path);
}

} // namespace
