// The parts of the test support that go through Win32.

#include "test_support.h"

#include "tally/text.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <vector>

namespace test {

namespace {

std::wstring wide(std::string_view utf8)
{
    const std::u16string units = tally::fromUtf8(utf8);
    return std::wstring(units.begin(), units.end());
}

// Words as bash splits a simple command: runs of characters apart from spaces, where text in single
// quotes is taken as it stands, spaces included. Nothing else is special, the backslashes of
// Windows paths included.
std::vector<std::string> splitWords(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '\'') {
            const std::size_t close = commandLine.find('\'', i + 1);
            if (close == std::string::npos) {
                throw std::runtime_error("unclosed quote in " + commandLine);
            }
            word.append(commandLine, i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == ' ') {
            if (inWord) {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else {
            if (c == '<' || c == '>' || c == '|' || c == '$' || c == '(') {
                throw std::runtime_error("not a simple command: " + commandLine);
            }
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

bool isAssignment(const std::string& word)
{
    const std::size_t equals = word.find('=');
    return equals != std::string::npos && equals > 0
        && std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quotedArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// This process's environment with some variables set anew, as CreateProcessW takes it.
std::wstring environmentBlock(const std::map<std::wstring, std::wstring>& changes)
{
    std::map<std::wstring, std::wstring> variables;
    wchar_t* strings = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring text(entry);
        const std::size_t equals = text.find(L'=', 1); // "=C:=C:\\..." names begin with "="
        if (equals != std::wstring::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    ::FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : changes) {
        variables[name] = value;
    }
    std::wstring block;
    for (const auto& [name, value] : variables) {
        block += name + L"=" + value;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

HANDLE inheritableFile(const std::filesystem::path& path)
{
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot create " + path.string());
    }
    return file;
}

} // namespace

CommandResult runCommand(const std::string& commandLine, const std::filesystem::path& folder)
{
    std::vector<std::string> words = splitWords(commandLine);
    std::map<std::wstring, std::wstring> environment;
    std::size_t first = 0;
    for (; first < words.size() && isAssignment(words[first]); ++first) {
        const std::size_t equals = words[first].find('=');
        environment[wide(words[first].substr(0, equals))] = wide(words[first].substr(equals + 1));
    }
    DWORD waitFor = INFINITE;
    if (first + 1 < words.size() && words[first] == "timeout") {
        waitFor = static_cast<DWORD>(std::stoul(words[first + 1]) * 1000);
        first += 2;
    }
    if (first == words.size()) {
        throw std::runtime_error("no command in " + commandLine);
    }
    std::wstring command;
    for (std::size_t k = first; k < words.size(); ++k) {
        command += (k == first ? L"" : L" ") + quotedArgument(wide(words[k]));
    }
    std::wstring block = environmentBlock(environment);

    const HANDLE out = inheritableFile(folder / "stdout");
    const HANDLE err = inheritableFile(folder / "stderr");
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process {};
    // A program named without a folder is found beside this one first.
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
        block.data(), nullptr, &startup, &process);
    ::CloseHandle(out);
    ::CloseHandle(err);
    CommandResult result;
    if (!started) {
        result.status = 127;
    } else {
        DWORD status = 124;
        if (::WaitForSingleObject(process.hProcess, waitFor) == WAIT_OBJECT_0) {
            ::GetExitCodeProcess(process.hProcess, &status);
        } else {
            ::TerminateProcess(process.hProcess, status);
            ::WaitForSingleObject(process.hProcess, INFINITE);
        }
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        result.status = static_cast<int>(status);
    }
    result.out = readBytes(folder / "stdout");
    result.err = readBytes(folder / "stderr");
    return result;
}

void setEnvironment(const char* name, const std::optional<std::string>& value)
{
    ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

namespace {

std::string systemText(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text(buffer, buffer + length);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.')) {
        text.pop_back();
    }
    return tally::toUtf8(text);
}

} // namespace

const SystemTexts& systemTexts()
{
    static const SystemTexts texts {systemText(ERROR_FILE_NOT_FOUND), systemText(ERROR_PATH_NOT_FOUND),
        systemText(ERROR_ACCESS_DENIED), systemText(ERROR_SHARING_VIOLATION)};
    return texts;
}

} // namespace test
