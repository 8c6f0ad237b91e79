// log-holder: holds a file open for writing, as a game holds today's chat log, for the tests to
// read it meanwhile. Windows alone: its share modes are what is tested.
//
//     log-holder ACCESS SHARE PATH
//
// ACCESS is what the holder opens the file for: "w" writing, "wd" writing and deleting (as a
// program that renames its logs). SHARE is what it lets others do meanwhile: letters of "rwd"
// (reading, writing, deleting), or "-" for nothing. The file is created if it is not there.
//
// It answers on standard output, a line each: "ready" once the file is open (or "error N" with
// the system's error, and it ends with status 1). Then it takes commands from standard input, a
// line each, and answers "ok" to each once done:
//
//     append HEX      appends the bytes HEX spells (two hex digits a byte) at the end
//     truncate N      cuts the file to N bytes
//
// At the end of its input it closes the file and ends.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void answer(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool writeAll(HANDLE file, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD put = 0;
        if (!::WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put, nullptr)
            || put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The bytes hex spells; false when it spells none.
bool fromHex(const std::string& hex, std::string& bytes)
{
    if (hex.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

int fail(const char* what)
{
    std::fprintf(stdout, "error %s %lu\n", what, static_cast<unsigned long>(::GetLastError()));
    std::fflush(stdout);
    return 1;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count != 4) {
        std::fputs("usage: log-holder ACCESS SHARE PATH\n", stderr);
        return 2;
    }
    const std::wstring access = arguments[1];
    const std::wstring share = arguments[2];
    DWORD desired = GENERIC_WRITE;
    if (access.find(L'd') != std::wstring::npos) {
        desired |= DELETE;
    }
    DWORD mode = 0;
    mode |= share.find(L'r') != std::wstring::npos ? FILE_SHARE_READ : 0;
    mode |= share.find(L'w') != std::wstring::npos ? FILE_SHARE_WRITE : 0;
    mode |= share.find(L'd') != std::wstring::npos ? FILE_SHARE_DELETE : 0;
    const HANDLE file
        = ::CreateFileW(arguments[3], desired, mode, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ::LocalFree(arguments);
    if (file == INVALID_HANDLE_VALUE) {
        return fail("open");
    }
    answer("ready");

    char line[1 << 16];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::string command(line);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) {
            command.pop_back();
        }
        std::string bytes;
        if (command.starts_with("append ") && fromHex(command.substr(7), bytes)) {
            LARGE_INTEGER end {};
            if (!::SetFilePointerEx(file, LARGE_INTEGER {}, &end, FILE_END) || !writeAll(file, bytes)
                || !::FlushFileBuffers(file)) {
                return fail("append");
            }
        } else if (command.starts_with("truncate ")) {
            LARGE_INTEGER size {};
            size.QuadPart = std::strtoll(command.c_str() + 9, nullptr, 10);
            if (!::SetFilePointerEx(file, size, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
                return fail("truncate");
            }
        } else {
            std::fprintf(stdout, "error unknown command %s\n", command.c_str());
            std::fflush(stdout);
            return 2;
        }
        answer("ok");
    }
    ::CloseHandle(file);
    return 0;
}
