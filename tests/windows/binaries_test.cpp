// The Windows binaries of both cross builds as files: the names the library exports, the DLLs
// each binary needs, their resources, the 32-bit calling convention and the ZIP package. Read
// with the cross toolchain's objdump and windres and cmake's archive tools, so they need no
// Windows and no wine; the 32-bit build, which cannot run here, is checked only here.
#include "support/peers.hpp"
#include "support/run_tool.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
    const char* windres;
    const char* configure_option;
};

void PrintTo(const CrossBuild& build, std::ostream* out) {
    *out << build.name;
}

const CrossBuild kCrossBuilds[] = {
    {"win64", KSM_WIN64_BUILD_DIR, KSM_OBJDUMP_WIN64, KSM_WINDRES_WIN64, "KSM_WIN64_BUILD_DIR"},
    {"win32", KSM_WIN32_BUILD_DIR, KSM_OBJDUMP_WIN32, KSM_WINDRES_WIN32, "KSM_WIN32_BUILD_DIR"},
};

// Why `build` cannot be checked here; empty when it can.
std::string missing_for(const CrossBuild& build) {
    if (!fs::exists(fs::path(build.directory) / "ksm.exe")) {
        return std::string("no ") + build.name +
               " Windows build: run tests/windows/cross_build.sh and configure this build with -D" +
               build.configure_option + "=<its build directory>";
    }
    if (std::string(build.objdump).empty() || std::string(build.windres).empty()) {
        return std::string("the mingw-w64 binutils for ") + build.name +
               " are not installed (apt-get install binutils-mingw-w64)";
    }
    return {};
}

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
        const std::string missing = missing_for(GetParam());
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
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

    // The resources of a built file, decompiled by windres into resource script text.
    std::string resources(const char* name) const {
        const ToolRun run =
            run_tool(GetParam().windres, {"windres", "-i", file(name).string(), "-O", "rc"},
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
    // The C++ runtime, libgcc and winpthreads are linked in, so the three files are the install.
    const std::vector<std::string> system_dlls = {"KERNEL32.dll", "msvcrt.dll", "SHELL32.dll"};
    for (const char* name : {"ksm.exe", "ksm-drop.exe", "mss32.dll"}) {
        const std::vector<std::string> dlls = imported_dlls(headers(name));
        EXPECT_FALSE(dlls.empty()) << name << ": no import table found";
        for (const std::string& dll : dlls) {
            EXPECT_NE(std::find(system_dlls.begin(), system_dlls.end(), dll), system_dlls.end())
                << name << " needs " << dll;
        }
    }
}

TEST_P(CrossBuildTest, ProgramsRunInTheConsole) {
    // A GUI subsystem program would get no console and its texts would go nowhere; Explorer
    // opens a console window for the drop target.
    for (const char* name : {"ksm.exe", "ksm-drop.exe"}) {
        EXPECT_NE(headers(name).find("(Windows CUI)"), std::string::npos) << name;
    }
}

TEST_P(CrossBuildTest, ProgramsCarryTheirVersionInformation) {
    // What Windows shows under Properties > Details.
    const struct {
        const char* name;
        const char* description;
    } binaries[] = {{"ksm.exe", "Korvane Sound Manager: game sound converter"},
                    {"ksm-drop.exe", "Korvane Sound Manager: drop target"},
                    {"mss32.dll", "Korvane Sound Manager: IMA ADPCM codec library"}};
    const auto value = [](const std::string& key, const std::string& text) {
        return "VALUE \"" + key + "\", \"" + text + "\"";
    };
    for (const auto& binary : binaries) {
        const std::string text = resources(binary.name);
        for (const std::string& line :
             {value("ProductName", "Korvane Sound Manager"), value("ProductVersion", KSM_VERSION),
              value("FileVersion", KSM_VERSION), value("FileDescription", binary.description),
              value("OriginalFilename", binary.name), std::string("FILEVERSION 1, 1, 0, 0")}) {
            EXPECT_NE(text.find(line), std::string::npos) << binary.name << ": " << line;
        }
    }
}

TEST_P(CrossBuildTest, ProgramsDeclareTheirRightsSystemsAndNames) {
    // The manifest is resource 1 of type 24; windres shows its quotes doubled.
    for (const char* name : {"ksm.exe", "ksm-drop.exe"}) {
        const std::string text = resources(name);
        for (const char* setting : {
                 "1 24 /* RT_MANIFEST */",
                 // The user's rights, and no virtualisation of writes under Program Files.
                 "<requestedExecutionLevel level=\"\"asInvoker\"\" uiAccess=\"\"false\"\"/>",
                 // Windows 7, 8, 8.1, and 10 and 11.
                 "<supportedOS Id=\"\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"\"/>",
                 "<supportedOS Id=\"\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"\"/>",
                 "<supportedOS Id=\"\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"\"/>",
                 "<supportedOS Id=\"\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"\"/>",
                 ">UTF-8</activeCodePage>",
                 ">true</longPathAware>",
             }) {
            EXPECT_NE(text.find(setting), std::string::npos) << name << ": " << setting;
        }
    }
}

// Every line ends in CR LF.
bool has_windows_line_ends(const std::string& text) {
    for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) {
        if (i == 0 || text[i - 1] != '\r') {
            return false;
        }
    }
    return !text.empty() && text.back() == '\n';
}

TEST_P(CrossBuildTest, ZipPackageHoldsTheProgramsAndAGuideForWindowsUsers) {
    const std::string folder = std::string("ksm-") + KSM_VERSION + "-" + GetParam().name;
    const fs::path zip = file((folder + ".zip").c_str());
    if (!fs::exists(zip)) {
        GTEST_SKIP() << zip << " is missing: run cpack in the " << GetParam().name << " build";
    }
    const ScratchDirectory scratch;
    const ToolRun run =
        run_tool(KSM_CMAKE, {"cmake", "-E", "tar", "xf", zip.string()}, scratch.path);
    EXPECT_EQ(run.exit_status, 0);
    std::vector<std::string> expected = {"README.txt", "ksm-drop.exe", "ksm.exe", "mss32.dll"};
    // The page, in a folder of its own, when it has been built.
    if (fs::exists(fs::path(KSM_WEB_PAGE_DIR) / "index.html")) {
        expected.push_back("web");
        EXPECT_EQ(directory_listing(scratch.path / folder / "web"),
                  directory_listing(KSM_WEB_PAGE_DIR));
    }
    EXPECT_EQ(directory_listing(scratch.path / folder), expected);

    // Notepad before Windows 10 shows a file with bare LF line ends as one line.
    const Bytes bytes = read_file(scratch.path / folder / "README.txt");
    const std::string readme(bytes.begin(), bytes.end());
    EXPECT_TRUE(has_windows_line_ends(readme));
    // The guide names this version and where to report, and nothing is left unconfigured.
    EXPECT_TRUE(readme.starts_with(std::string("Korvane Sound Manager ") + KSM_VERSION +
                                   " for Windows\r\n"));
    EXPECT_NE(readme.find("Report them to "), std::string::npos);
    for (std::size_t at = readme.find('@'); at != std::string::npos;
         at = readme.find('@', at + 1)) {
        EXPECT_FALSE(at + 1 < readme.size() &&
                     std::isupper(static_cast<unsigned char>(readme[at + 1])))
            << readme.substr(at, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, CrossBuildTest, testing::ValuesIn(kCrossBuilds),
                         [](const testing::TestParamInfo<CrossBuild>& build) {
                             return std::string(build.param.name);
                         });

// The returns of `function` in objdump's disassembly, which shows each function as a block that
// starts "<address> <name>:" and ends with an empty line.
std::vector<std::string> returns_of(const std::string& disassembly, const std::string& function) {
    std::vector<std::string> returns;
    bool in_function = false;
    for (const std::string& line : lines_of(disassembly)) {
        if (line.ends_with(" <" + function + ">:")) {
            in_function = true;
        } else if (line.empty()) {
            in_function = false;
        } else if (in_function && line.find("\tret") != std::string::npos) {
            std::string instruction = line.substr(line.rfind('\t') + 1);
            std::erase(instruction, ' ');
            returns.push_back(instruction);
        }
    }
    return returns;
}

TEST(Win32Library, EachExportPopsExactlyItsArguments) {
    // stdcall: the callee removes its arguments from the stack, three pointers or one. A caller
    // built for these exports would be left with a shifted stack by anything else, and the
    // 32-bit build cannot be run on these machines to find out.
    const CrossBuild& build = kCrossBuilds[1];
    const std::string missing = missing_for(build);
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const ToolRun run = run_tool(
        build.objdump, {"objdump", "-d", (fs::path(build.directory) / "mss32.dll").string()},
        build.directory);
    ASSERT_EQ(run.exit_status, 0);
    const struct {
        const char* function;
        const char* pop;
    } exports[] = {{"_AIL_compress_ADPCM@12", "ret$0xc"},
                   {"_AIL_decompress_ADPCM@12", "ret$0xc"},
                   {"_AIL_mem_free_lock@4", "ret$0x4"}};
    for (const auto& exported : exports) {
        const std::vector<std::string> returns = returns_of(run.output, exported.function);
        EXPECT_FALSE(returns.empty()) << exported.function << " not found";
        for (const std::string& instruction : returns) {
            EXPECT_EQ(instruction, exported.pop) << exported.function;
        }
    }
}

} // namespace
