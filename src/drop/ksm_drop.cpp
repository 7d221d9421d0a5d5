// ksm-drop: the drop target. Explorer starts it with the full names of the files dropped on it,
// or sent to it from the "Send to" menu. Each .wav file is compressed and every other file
// decompressed by the ksm.exe in this program's folder, the output beside its input; a failure
// never stops the files after it. ksm's texts are passed on as it prints them, but for its exit
// prompt: nothing waits for Enter in a batch. At the end the failures are listed, each with its
// reason, and the window waits once for a key, so that everything can be read before it closes.
//
// A batch file cannot do this: cmd splits its command line at a bare & or expands a %, and
// Explorer quotes a name only when it holds a space. The wide command line reaches this program
// unchanged, so any name Windows can hold arrives whole.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// Writes `text` to standard output: to a console as UTF-16, which shows every name; elsewhere as
// UTF-8, the encoding of the names in ksm's own messages.
void say(const std::wstring& text) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const auto length = static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (is_console(output)) {
        WriteConsoleW(output, text.data(), length, &written, nullptr);
        return;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(length), nullptr,
                                         0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(length), bytes.data(), size,
                        nullptr, nullptr);
    WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// A Windows API that fills a buffer of a given size and returns the length it needs when the
// buffer is too small, called until the result fits.
template <typename Fill> std::wstring grown_string(Fill fill) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = fill(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0) {
            return {};
        }
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(text.size() < length ? length : text.size() * 2);
    }
}

std::wstring own_path() {
    // GetModuleFileNameW fills the whole buffer, cut short, when the path does not fit.
    return grown_string([](wchar_t* buffer, DWORD size) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer, size);
        return length == size ? size : length;
    });
}

std::wstring full_path(const std::wstring& name) {
    return grown_string([&name](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(name.c_str(), size, buffer, nullptr);
    });
}

// The file names after the program's own.
std::vector<std::wstring> dropped_names() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> names;
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        names.emplace_back(arguments[i]);
    }
    LocalFree(arguments);
    return names;
}

// A full path split after its last backslash: the folder keeps it, so that a file in a drive's
// root gets "C:\" and not "C:", which names the drive's current folder.
struct PathParts {
    std::wstring folder;
    std::wstring file;
};

PathParts split_path(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return {L"", path};
    }
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

// The file name up to its last dot, as ksm names its output; the whole name when it has none.
std::wstring stem_of(const std::wstring& file) {
    return file.substr(0, file.rfind(L'.'));
}

bool has_wave_extension(const std::wstring& file) {
    const std::size_t dot = file.rfind(L'.');
    return dot != std::wstring::npos &&
           CompareStringOrdinal(file.c_str() + dot, -1, L".wav", -1, TRUE) == CSTR_EQUAL;
}

bool file_exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// For a handle a child process may use as a standard handle.
SECURITY_ATTRIBUTES inheritable() {
    SECURITY_ATTRIBUTES attributes = {};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = TRUE;
    return attributes;
}

// Lets a child process use `handle` as a standard handle.
void make_inheritable(HANDLE handle) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

void write_bytes(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, nullptr);
}

// ksm's text in its ANSI code page, which its manifest and this program's make the same as ours.
std::wstring from_ansi(const std::string& bytes) {
    const int size =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

// ksm's exit prompt, the last text of every failed run; with standard input NUL it waits for
// nothing, so it is not passed on.
constexpr char ksm_exit_prompt[] = "Press Enter to exit...";
constexpr char ksm_error_start[] = "Error: ";

// What one run of ksm ended with.
struct KsmRun {
    DWORD status = 1;
    std::wstring error; // its last "Error: " line, without the line end
};

// Passes ksm's output on line by line as it comes, keeps its last error line, and leaves out the
// exit prompt that ends it.
void relay_output(HANDLE pipe, KsmRun& run) {
    std::string pending;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        pending.append(buffer, read);
        for (std::size_t end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n')) {
            const std::string line = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            write_bytes(line);
            if (line.starts_with(ksm_error_start)) {
                const std::size_t kept = line.find_last_not_of("\r\n") + 1;
                run.error = from_ansi(line.substr(0, kept));
            }
        }
    }
    if (pending != ksm_exit_prompt) {
        write_bytes(pending);
    }
}

// Runs ksm with `mode` on the file, in the file's folder. Standard input is NUL: after an error
// ksm would otherwise wait for Enter in the middle of the batch. Standard output is a pipe that
// this program reads and passes on.
KsmRun run_ksm(const std::wstring& ksm, const wchar_t* mode, const PathParts& parts, HANDLE nul) {
    KsmRun run;
    SECURITY_ATTRIBUTES inherited = inheritable();
    HANDLE output_read = nullptr;
    HANDLE output_write = nullptr;
    if (!CreatePipe(&output_read, &output_write, &inherited, 0)) {
        run.error = L"ksm-drop: no pipe for ksm's output";
        say(run.error + L"\r\n");
        return run;
    }
    // Only ksm may hold the writing end, or the pipe never ends.
    SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
    // A file name holds neither quotes nor backslashes, so quoting keeps it whole.
    std::wstring command = L"\"" + ksm + L"\" " + mode + L" \"" + parts.file + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = output_write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    const wchar_t* folder = parts.folder.empty() ? nullptr : parts.folder.c_str();
    const bool started = CreateProcessW(ksm.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, folder, &startup, &process) != 0;
    CloseHandle(output_write);
    if (!started) {
        CloseHandle(output_read);
        run.error = L"ksm-drop: " + ksm + L" cannot be started";
        say(run.error + L"\r\n");
        return run;
    }
    relay_output(output_read, run);
    CloseHandle(output_read);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

// What became of the dropped files, as the summary at the end shows it.
struct Outcome {
    int converted = 0;
    std::vector<std::wstring> failures;
};

void convert(const std::wstring& ksm, const std::wstring& name, HANDLE nul, Outcome& outcome) {
    std::wstring path = full_path(name);
    if (path.empty()) {
        path = name;
    }
    const PathParts parts = split_path(path);
    const std::wstring listed = L"  \"" + path + L"\"";
    const bool compress = has_wave_extension(parts.file);
    // Decoding would replace a wave of that name, most likely the master recording that this
    // file was made from, with its lossy copy. ksm -d does replace it when asked by name.
    const std::wstring wave = stem_of(parts.file) + L".wav";
    if (!compress && file_exists(parts.folder + wave)) {
        const std::wstring reason = wave + L" exists, not replaced";
        say(parts.file + L": " + reason + L"\r\n");
        outcome.failures.push_back(listed + L": " + reason);
    } else if (const KsmRun run = run_ksm(ksm, compress ? L"-c" : L"-d", parts, nul);
               run.status == 0) {
        ++outcome.converted;
    } else {
        outcome.failures.push_back(run.error.empty() ? listed : listed + L": " + run.error);
    }
}

// Shows cmd's pause prompt and waits for a key, but only where a person can press one: with
// standard input and output both a console, as ksm itself waits.
void wait_for_a_key() {
    say(L"Press any key to continue . . . ");
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(input) && is_console(GetStdHandle(STD_OUTPUT_HANDLE))) {
        // Keys pressed while the files were converted do not count.
        FlushConsoleInputBuffer(input);
        INPUT_RECORD record = {};
        DWORD count = 0;
        while (ReadConsoleInputW(input, &record, 1, &count) && count == 1) {
            const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
            const WORD code = key.wVirtualKeyCode;
            if (record.EventType == KEY_EVENT && key.bKeyDown && code != VK_SHIFT &&
                code != VK_CONTROL && code != VK_MENU) {
                break;
            }
        }
    }
    say(L"\r\n");
}

} // namespace

int main() {
    const PathParts own = split_path(own_path());
    const std::vector<std::wstring> names = dropped_names();
    if (names.empty()) {
        say(L"Drop sound files on " + own.file +
            L", or send them to it from Explorer's \"Send to\" menu:\r\n"
            L".wav files are compressed, all others decompressed, each beside its original.\r\n");
        wait_for_a_key();
        return 0;
    }

    const std::wstring ksm = own.folder + L"ksm.exe";
    SECURITY_ATTRIBUTES inherited = inheritable();
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr);
    make_inheritable(GetStdHandle(STD_ERROR_HANDLE));

    // ksm writes names in its ANSI code page, which its manifest and this program's make the
    // same as ours: UTF-8 where Windows knows the setting. The console shows them in that code
    // page until the batch is done, then in the one it had.
    const UINT console_code_page = GetConsoleOutputCP();
    if (console_code_page != 0) {
        SetConsoleOutputCP(GetACP());
    }
    Outcome outcome;
    for (const std::wstring& name : names) {
        convert(ksm, name, nul, outcome);
        say(L"\r\n");
    }
    CloseHandle(nul);
    if (console_code_page != 0) {
        SetConsoleOutputCP(console_code_page);
    }

    say(L"ksm-drop: " + std::to_wstring(outcome.converted) + L" converted, " +
        std::to_wstring(outcome.failures.size()) + L" failed.\r\n");
    if (!outcome.failures.empty()) {
        say(L"Failed:\r\n");
        for (const std::wstring& line : outcome.failures) {
            say(line + L"\r\n");
        }
    }
    wait_for_a_key();
    return outcome.failures.empty() ? 0 : 1;
}
