// The command line's system around it on Windows: UTF-16 arguments and paths, and the console.

#include "console.h"

#include "tally/text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace console {

namespace {

std::u16string utf16(std::wstring_view text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace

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

void setUpStandardStreams()
{
    // Text mode would turn every "\n" into CR LF behind the program's back.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

bool write(std::FILE* stream, std::string_view text)
{
    const HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (text.empty() || handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode)) {
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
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

const char* codepageHelp()
{
    return "Legacy code page of logs without a byte-order mark and of the report: a Windows code page "
           "number (949, 932, 1252, 65001). Default: %DONATION_TALLY_CODEPAGE%, else the system's ANSI code page";
}

} // namespace console
