// The command line's system around it on Windows: UTF-16 arguments and paths, and the console.

#include "console.h"

#include "tally/tally_run.h"
#include "tally/text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shlwapi.h>

namespace console {

namespace {

std::u16string utf16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// Set by --utf8: text to a file or a pipe is written in UTF-8 rather than the code page below.
// The streams are the process's, so the choice is too.
bool utf8ToFiles = false;

// The code page of text written to a file or a pipe. Windows' own tools read such text in the
// console's output code page when there is a console (type, more, findstr, and PowerShell 5,
// whose OutputEncoding starts as it), and in the ANSI code page otherwise, as Notepad does with a
// file without a mark. On Korean Windows both are 949.
UINT fileCodePage()
{
    if (utf8ToFiles) {
        return CP_UTF8;
    }
    // Without a console of its own the process still has a console code page to report, which
    // then describes nothing that will read the text.
    const UINT console = ::GetConsoleWindow() != nullptr ? ::GetConsoleOutputCP() : 0;
    return console != 0 ? console : ::GetACP();
}

// UTF-8 as the bytes of a code page; characters it lacks become a close equivalent or "?".
std::string inCodePage(std::string_view utf8, UINT codePage)
{
    if (codePage == CP_UTF8 || utf8.empty()) {
        return std::string(utf8);
    }
    const std::u16string units = tally::fromUtf8(utf8);
    const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
    const int length = static_cast<int>(units.size());
    const int size = ::WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(codePage, 0, wide, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// Text with each "\n" made CR LF.
std::string withCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, end - at));
        out.append("\r\n");
        at = end + 1;
    }
    return out;
}

// The standard stream's handle when it is a console, else nullptr.
HANDLE consoleOf(std::FILE* stream)
{
    const HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode)) {
        return nullptr;
    }
    return handle;
}

bool writeToFile(std::FILE* stream, std::string_view text)
{
    const std::string bytes = inCodePage(text, fileCodePage());
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

std::wstring upperCase(std::wstring text)
{
    ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Whether a name matches a pattern in which "*" stands for any run of characters and "?" for any
// one. Both come in upper case, as file names match case aside.
bool matchesPattern(std::wstring_view pattern, std::wstring_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::wstring_view::npos; // the last "*" met, and where in name it stands
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            starName = n;
        } else if (star != std::wstring_view::npos) {
            // The last "*" takes one character more.
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

// The files of a folder whose names match a pattern (the last part of path), in the order a
// person reads their names, as Explorer and the window order them. The system's own search also
// matches a file's short 8.3 name ("*.txt" finds "notes.txtold"), so each long name is matched
// again here.
std::vector<std::wstring> filesMatching(const std::wstring& path, std::size_t nameStart)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found {};
    const HANDLE search
        = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    const std::wstring pattern = upperCase(path.substr(nameStart));
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            && matchesPattern(pattern, upperCase(found.cFileName))) {
            names.emplace_back(found.cFileName);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::stable_sort(names.begin(), names.end(),
        [](const std::wstring& left, const std::wstring& right) { return ::StrCmpLogicalW(left.c_str(), right.c_str()) < 0; });
    return names;
}

} // namespace

std::vector<std::string> expandWildcards(const std::vector<std::string>& logs)
{
    std::vector<std::string> expanded;
    for (const std::string& log : logs) {
        const std::wstring path = pathFromArgument(log).wstring();
        const std::size_t slash = path.find_last_of(L"\\/:");
        const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
        const bool pattern = path.find_first_of(L"*?", nameStart) != std::wstring::npos;
        // Standard input, a plain name, and a file whose name holds "*" (on a system that allows
        // one) are taken as they are.
        if (log == "-" || !pattern || ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            expanded.push_back(log);
            continue;
        }
        const std::vector<std::wstring> names = filesMatching(path, nameStart);
        if (names.empty()) {
            throw NoMatch { log, tally::toUtf8(tally::missingLogMessage(path)) };
        }
        for (const std::wstring& name : names) {
            expanded.push_back(tally::toUtf8(utf16(path.substr(0, nameStart) + name)));
        }
    }
    return expanded;
}

std::vector<std::string> arguments(int argc, char** argv)
{
    // argv holds the arguments in the ANSI code page, which cannot spell every path.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> result;
    for (int k = 0; k < count; ++k) {
        result.push_back(tally::toUtf8(utf16(wide[k])));
    }
    ::LocalFree(wide);
    return result;
}

std::filesystem::path pathFromArgument(const std::string& argument)
{
    const std::u16string text = tally::fromUtf8(argument);
    return std::filesystem::path(std::wstring(text.begin(), text.end()));
}

// Windows ends no process for writing to a closed pipe: the write fails, as wanted.
void ignoreBrokenPipes() { }

void setUpStandardStreams()
{
    // Text mode would turn every "\n" into CR LF behind the program's back, and CR LF into "\n"
    // on the way in.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // The C runtime leaves standard output unbuffered when it is a character device (NUL, say),
    // and then writes what is left of each fwrite beyond a multiple of 4 KiB one byte at a time:
    // thousands of system calls for each block of echo lines. A console is written to as
    // characters instead (write() below), so only a file, a pipe or a device gets the buffer.
    if (consoleOf(stdout) == nullptr) {
        std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
    }
}

bool write(std::FILE* stream, std::string_view text)
{
    const HANDLE handle = text.empty() ? nullptr : consoleOf(stream);
    if (handle == nullptr) {
        return writeToFile(stream, text);
    }
    // A console: the characters go to it as characters, so Hangul shows whatever its code page.
    // Whole lines are written at a time, so no character is cut in two between calls.
    if (std::fflush(stream) != 0) {
        return false;
    }
    const std::u16string units = tally::fromUtf8(text);
    std::size_t done = 0;
    while (done < units.size()) {
        DWORD put = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(units.size() - done, 1 << 15));
        if (!::WriteConsoleW(handle, units.data() + done, want, &put, nullptr) || put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

bool writeLines(std::FILE* stream, std::string_view lines)
{
    // A console takes "\n" as the end of a line; a file or a pipe holds Windows text.
    if (lines.empty() || consoleOf(stream) != nullptr) {
        return write(stream, lines);
    }
    return writeToFile(stream, withCrLf(lines));
}

const char* codepageHelp()
{
    return "Legacy code page of logs without a byte-order mark and of the report: a Windows code page "
           "number (949, 932, 1252, 65001). Default: %DONATION_TALLY_CODEPAGE%, else the system's ANSI code page";
}

void addOptions(CLI::App& app)
{
    app.add_flag("--utf8", utf8ToFiles,
        "Write the echo lines and messages to a file or a pipe in UTF-8 rather than the console's code page "
        "(without a console, the ANSI code page). A console itself always shows them as they are");
}

void adoptConventions(std::vector<std::string>& arguments)
{
    for (std::size_t k = 1; k < arguments.size(); ++k) {
        if (arguments[k] == "/?") {
            arguments[k] = "--help";
        }
    }
}

int helpWidth()
{
    CONSOLE_SCREEN_BUFFER_INFO screen {};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &screen)) {
        return screen.srWindow.Right - screen.srWindow.Left + 1;
    }
    return 80; // the width of a new console, and what a file read in one should fit
}

} // namespace console
