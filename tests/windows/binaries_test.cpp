// The Windows binaries of both cross builds as files: the names the library exports, the DLLs
// each binary needs, and the ZIP package. Read with the cross toolchain's objdump and cmake's
// archive lister, so they need no Windows and no wine; the 32-bit build is checked only here.
#include "support/run_tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct CrossBuild {
    const char* name;
    const char* directory;
    const char* objdump;
    const char* configure_option;
};

void PrintTo(const CrossBuild& build, std::ostream* out) {
    *out << build.name;
}

const CrossBuild kCrossBuilds[] = {
    {"win64", KSM_WIN64_BUILD_DIR, KSM_OBJDUMP_WIN64, "KSM_WIN64_BUILD_DIR"},
    {"win32", KSM_WIN32_BUILD_DIR, KSM_OBJDUMP_WIN32, "KSM_WIN32_BUILD_DIR"},
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The names in objdump's export name table, which lists "\t[   0] Name" rows after its title.
std::vector<std::string> exported_names(const std::string& headers) {
    std::vector<std::string> names;
    bool in_table = false;
    for (const std::string& line : lines_of(headers)) {
        if (line.starts_with("[Ordinal/Name Pointer] Table")) {
            in_table = true;
        } else if (in_table && line.starts_with("\t[")) {
            names.push_back(line.substr(line.find(']') + 2));
        } else if (in_table) {
            break;
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> imported_dlls(const std::string& headers) {
    static constexpr std::string_view kTitle = "\tDLL Name: ";
    std::vector<std::string> dlls;
    for (const std::string& line : lines_of(headers)) {
        if (line.starts_with(kTitle)) {
            dlls.push_back(line.substr(kTitle.size()));
        }
    }
    return dlls;
}

class CrossBuildTest : public testing::TestWithParam<CrossBuild> {
  protected:
    void SetUp() override {
        if (!fs::exists(file("ksm.exe"))) {
            GTEST_SKIP() << "no " << GetParam().name
                         << " Windows build: run tests/windows/cross_build.sh and configure this "
                            "build with -D"
                         << GetParam().configure_option << "=<its build directory>";
        }
        if (std::string(GetParam().objdump).empty()) {
            GTEST_SKIP() << "the mingw-w64 binutils for " << GetParam().name
                         << " are not installed (apt-get install binutils-mingw-w64)";
        }
    }

    fs::path file(const char* name) const { return fs::path(GetParam().directory) / name; }

    // objdump's view of the PE headers, import and export tables of a built file.
    std::string headers(const char* name) const {
        const ToolRun run = run_tool(GetParam().objdump, {"objdump", "-p", file(name).string()},
                                     GetParam().directory);
        EXPECT_EQ(run.exit_status, 0) << name;
        return run.output;
    }
};

TEST_P(CrossBuildTest, LibraryExportsExactlyTheDecoratedEntryPoints) {
    // The tool asks for these names on both widths; only 32-bit stdcall makes them natural.
    EXPECT_EQ(exported_names(headers("mss32.dll")),
              (std::vector<std::string>{"_AIL_compress_ADPCM@12", "_AIL_decompress_ADPCM@12",
                                        "_AIL_mem_free_lock@4"}));
}

TEST_P(CrossBuildTest, BinariesNeedOnlyDllsThatWindowsShips) {
    // The C++ runtime, libgcc and winpthreads are linked in, so the two files are the install.
    const std::vector<std::string> system_dlls = {"KERNEL32.dll", "msvcrt.dll"};
    for (const char* name : {"ksm.exe", "mss32.dll"}) {
        const std::vector<std::string> dlls = imported_dlls(headers(name));
        EXPECT_FALSE(dlls.empty()) << name << ": no import table found";
        for (const std::string& dll : dlls) {
            EXPECT_NE(std::find(system_dlls.begin(), system_dlls.end(), dll), system_dlls.end())
                << name << " needs " << dll;
        }
    }
}

TEST_P(CrossBuildTest, ProgramRunsInTheConsole) {
    // A GUI subsystem program would get no console and its texts would go nowhere.
    EXPECT_NE(headers("ksm.exe").find("(Windows CUI)"), std::string::npos);
}

TEST_P(CrossBuildTest, ZipPackageHoldsTheProgramItsLibraryAndTheReadme) {
    const std::string folder = std::string("ksm-") + KSM_VERSION + "-" + GetParam().name;
    const fs::path zip = file((folder + ".zip").c_str());
    if (!fs::exists(zip)) {
        GTEST_SKIP() << zip << " is missing: run cpack in the " << GetParam().name << " build";
    }
    const ToolRun run =
        run_tool(KSM_CMAKE, {"cmake", "-E", "tar", "tf", zip.string()}, GetParam().directory);
    EXPECT_EQ(run.exit_status, 0);
    std::vector<std::string> entries = lines_of(run.output);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{folder + "/README.md", folder + "/ksm.exe",
                                                 folder + "/mss32.dll"}));
}

INSTANTIATE_TEST_SUITE_P(Windows, CrossBuildTest, testing::ValuesIn(kCrossBuilds),
                         [](const testing::TestParamInfo<CrossBuild>& build) {
                             return std::string(build.param.name);
                         });

} // namespace
