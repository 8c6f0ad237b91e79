// The parts of the test support that go through Win32.

#include "test_support.h"

#include "tally/text.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace test {

namespace {

std::wstring wide(std::string_view utf8)
{
    const std::u16string units = tally::fromUtf8(utf8);
    return std::wstring(units.begin(), units.end());
}

// A word as bash splits a simple command, and whether it was written without quotes, so that it
// may be a redirection.
struct Word {
    std::string text;
    bool bare = true;
};

// Words as bash splits a simple command: runs of characters apart from spaces, where text in single
// quotes is taken as it stands, spaces included. Nothing else is special, the backslashes of
// Windows paths included; "<", ">" and "(" are left for the redirections to make sense of.
std::vector<Word> splitWords(const std::string& commandLine)
{
    std::vector<Word> words;
    Word word;
    bool inWord = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '\'') {
            const std::size_t close = commandLine.find('\'', i + 1);
            if (close == std::string::npos) {
                throw std::runtime_error("unclosed quote in " + commandLine);
            }
            word.text.append(commandLine, i + 1, close - i - 1);
            word.bare = false;
            inWord = true;
            i = close;
        } else if (c == ' ') {
            if (inWord) {
                words.push_back(word);
            }
            word = {};
            inWord = false;
        } else {
            if (c == '|' || c == '$' || c == ';') {
                throw std::runtime_error("not a simple command: " + commandLine);
            }
            word.text.push_back(c);
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

// Where a command's standard input comes from and its output goes, as redirections named them.
struct Redirections {
    std::optional<std::string> input; // < FILE
    std::optional<std::string> pipedInput; // < <(cat FILE): the file's bytes through a pipe
    std::optional<std::string> output; // > FILE
    bool append = false; // >> FILE rather than > FILE
};

// Takes the redirections out of words: "< FILE", "> FILE", ">> FILE" and "< <(cat FILE)".
Redirections takeRedirections(std::vector<Word>& words)
{
    Redirections redirections;
    std::vector<Word> rest;
    const auto target = [&words](std::size_t at) {
        if (at >= words.size()) {
            throw std::runtime_error("a redirection without its file");
        }
        return words[at].text;
    };
    for (std::size_t k = 0; k < words.size(); ++k) {
        const Word& word = words[k];
        if (word.bare && word.text == "<" && k + 1 < words.size() && words[k + 1].bare
            && words[k + 1].text == "<(cat") {
            std::string file = target(k + 2);
            if (!file.ends_with(')')) {
                throw std::runtime_error("only <(cat FILE) is understood");
            }
            file.pop_back();
            redirections.pipedInput = file;
            k += 2;
        } else if (word.bare && word.text == "<") {
            redirections.input = target(++k);
        } else if (word.bare && (word.text == ">" || word.text == ">>")) {
            redirections.append = word.text == ">>";
            redirections.output = target(++k);
        } else if (word.bare && word.text.find_first_of("<>()") != std::string::npos) {
            throw std::runtime_error("not a simple command: " + word.text);
        } else {
            rest.push_back(word);
        }
    }
    words = std::move(rest);
    return redirections;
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

HANDLE inheritableFile(
    const std::filesystem::path& path, DWORD access = GENERIC_WRITE, DWORD disposition = CREATE_ALWAYS)
{
    SECURITY_ATTRIBUTES inherit { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    // Shared as cmd shares what it redirects to: others may read and write it meanwhile.
    const HANDLE file = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return file;
}

// An anonymous pipe whose read end the child inherits, fed with bytes by a thread of its own until
// they are all written or the reader has gone.
class FeedingPipe {
public:
    explicit FeedingPipe(std::string bytes)
    {
        SECURITY_ATTRIBUTES inherit { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
        if (!::CreatePipe(&m_read, &m_write, &inherit, 0)) {
            throw std::runtime_error("cannot make a pipe");
        }
        // The child must not hold the writing end, or it would never see the end of its input.
        ::SetHandleInformation(m_write, HANDLE_FLAG_INHERIT, 0);
        m_feeder = std::thread([this, bytes = std::move(bytes)] {
            DWORD put = 0;
            for (std::size_t done = 0; done < bytes.size(); done += put) {
                const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 16));
                if (!::WriteFile(m_write, bytes.data() + done, want, &put, nullptr)) {
                    break;
                }
            }
            ::CloseHandle(m_write);
        });
    }
    ~FeedingPipe()
    {
        closeReadEnd();
        m_feeder.join();
    }
    HANDLE readEnd() const { return m_read; }
    // Once the child has its copy: a reader that goes away then breaks the pipe for the feeder.
    void closeReadEnd()
    {
        if (m_read != nullptr) {
            ::CloseHandle(m_read);
            m_read = nullptr;
        }
    }

private:
    HANDLE m_read = nullptr;
    HANDLE m_write = nullptr;
    std::thread m_feeder;
};

// Starts a program with the standard handles given, inheriting them and nothing that is not
// inheritable. A program named without a folder is found beside this one first.
std::optional<PROCESS_INFORMATION> startWithStdHandles(
    std::wstring command, HANDLE in, HANDLE out, HANDLE err, void* environment = nullptr)
{
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process {};
    const DWORD flags = environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0;
    if (!::CreateProcessW(
            nullptr, command.data(), nullptr, nullptr, TRUE, flags, environment, nullptr, &startup, &process)) {
        return std::nullopt;
    }
    return process;
}

} // namespace

CommandResult runCommand(const std::string& commandLine, const std::filesystem::path& folder)
{
    std::vector<Word> parsed = splitWords(commandLine);
    const Redirections redirections = takeRedirections(parsed);
    std::vector<std::string> words;
    for (const Word& word : parsed) {
        words.push_back(word.text);
    }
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

    // What bash would redirect to is given to the child as it stands; the file that catches its
    // output is then left empty, as bash's would be.
    const HANDLE out = !redirections.output ? inheritableFile(folder / "stdout")
        : redirections.append               ? inheritableFile(wide(*redirections.output), FILE_APPEND_DATA, OPEN_ALWAYS)
                                            : inheritableFile(wide(*redirections.output));
    const HANDLE err = inheritableFile(folder / "stderr");
    std::optional<FeedingPipe> pipe;
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (redirections.input) {
        in = inheritableFile(wide(*redirections.input), GENERIC_READ, OPEN_EXISTING);
    } else if (redirections.pipedInput) {
        pipe.emplace(readBytes(wide(*redirections.pipedInput)));
        in = pipe->readEnd();
    }
    if (redirections.output) {
        writeBytes(folder / "stdout", "");
    }
    const std::optional<PROCESS_INFORMATION> started = startWithStdHandles(command, in, out, err, block.data());
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (redirections.input) {
        ::CloseHandle(in);
    }
    if (pipe) {
        pipe->closeReadEnd();
    }
    CommandResult result;
    if (!started) {
        result.status = 127;
    } else {
        DWORD status = 124;
        if (::WaitForSingleObject(started->hProcess, waitFor) == WAIT_OBJECT_0) {
            ::GetExitCodeProcess(started->hProcess, &status);
        } else {
            ::TerminateProcess(started->hProcess, status);
            ::WaitForSingleObject(started->hProcess, INFINITE);
        }
        ::CloseHandle(started->hThread);
        ::CloseHandle(started->hProcess);
        result.status = static_cast<int>(status);
    }
    result.out = readBytes(folder / "stdout");
    result.err = readBytes(folder / "stderr");
    return result;
}

std::filesystem::path programFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            throw std::runtime_error("cannot tell where the test program is");
        }
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

LogHolder::LogHolder(const std::filesystem::path& path, const std::string& access, const std::string& share)
{
    // Pipes for its standard input and output, whose ends here the holder must not inherit, nor
    // any program that a test starts meanwhile: it would keep the holder's input open.
    SECURITY_ATTRIBUTES inherit { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE childInput = nullptr;
    HANDLE childOutput = nullptr;
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    if (!::CreatePipe(&childInput, &input, &inherit, 0)) {
        throw std::runtime_error("cannot make a pipe");
    }
    if (!::CreatePipe(&output, &childOutput, &inherit, 0)) {
        ::CloseHandle(childInput);
        ::CloseHandle(input);
        throw std::runtime_error("cannot make a pipe");
    }
    ::SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    m_input = input;
    m_output = output;

    std::wstring command
        = L"log-holder.exe " + wide(access) + L" " + wide(share) + L" " + quotedArgument(path.native());
    const std::optional<PROCESS_INFORMATION> started
        = startWithStdHandles(command, childInput, childOutput, childOutput);
    ::CloseHandle(childInput);
    ::CloseHandle(childOutput);
    if (!started) {
        ::CloseHandle(input);
        ::CloseHandle(output);
        throw std::runtime_error("cannot start log-holder.exe");
    }
    ::CloseHandle(started->hThread);
    m_process = started->hProcess;
    const std::string first = answer();
    if (first != "ready") {
        release();
        throw std::runtime_error("log-holder: " + first);
    }
}

LogHolder::~LogHolder() { release(); }

void LogHolder::release()
{
    // The end of its input ends it, the file closed.
    if (m_input != nullptr) {
        ::CloseHandle(m_input);
        m_input = nullptr;
    }
    if (m_process != nullptr) {
        if (::WaitForSingleObject(m_process, 30000) != WAIT_OBJECT_0) {
            ::TerminateProcess(m_process, 1);
            ::WaitForSingleObject(m_process, INFINITE);
        }
        ::CloseHandle(m_process);
        m_process = nullptr;
    }
    if (m_output != nullptr) {
        ::CloseHandle(m_output);
        m_output = nullptr;
    }
}

void LogHolder::append(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string line = "append ";
    for (const char c : bytes) {
        line += digits[static_cast<unsigned char>(c) >> 4];
        line += digits[static_cast<unsigned char>(c) & 0xF];
    }
    if (const std::string said = command(line); said != "ok") {
        throw std::runtime_error("log-holder: " + said);
    }
}

void LogHolder::truncate(std::uint64_t size)
{
    if (const std::string said = command("truncate " + std::to_string(size)); said != "ok") {
        throw std::runtime_error("log-holder: " + said);
    }
}

std::string LogHolder::command(const std::string& line)
{
    const std::string text = line + "\n";
    DWORD put = 0;
    if (!::WriteFile(m_input, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) || put != text.size()) {
        throw std::runtime_error("log-holder is gone");
    }
    return answer();
}

std::string LogHolder::answer()
{
    std::string line;
    for (;;) {
        char c = 0;
        DWORD got = 0;
        if (!::ReadFile(m_output, &c, 1, &got, nullptr) || got == 0) {
            return line.empty() ? "(no answer)" : line;
        }
        if (c == '\n') {
            break;
        }
        if (c != '\r') {
            line += c;
        }
    }
    return line;
}

void setEnvironment(const char* name, const std::optional<std::string>& value)
{
    ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

std::size_t openHandles()
{
    // GetProcessHandleCount is not answered everywhere (Wine gives 0), so the handles are found by
    // their values, multiples of 4, which in a process holding a few hundred stay far below this.
    std::size_t count = 0;
    for (std::uintptr_t value = 4; value < (1u << 16); value += 4) {
        DWORD flags = 0;
        count += ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    }
    return count;
}

namespace {

std::string systemText(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD length
        = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text(buffer, buffer + length);
    ::LocalFree(buffer);
    while (
        !text.empty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.')) {
        text.pop_back();
    }
    return tally::toUtf8(text);
}

} // namespace

const SystemTexts& systemTexts()
{
    static const SystemTexts texts { systemText(ERROR_FILE_NOT_FOUND), systemText(ERROR_PATH_NOT_FOUND),
        systemText(ERROR_ACCESS_DENIED), systemText(ERROR_SHARING_VIOLATION) };
    return texts;
}

} // namespace test
