// Standard input and output as files on Windows. A standard stream that is a file on a disk is
// that file; anything else (a pipe, the console, NUL) is passed through a named pipe that a thread
// of this process serves, since the core opens its files by path and Windows has no path for an
// open handle as /dev/fd is on POSIX systems.

#include "standard_streams.h"

#include "console.h"

#include "tally/error.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kBlock = 1 << 16;

// What a named pipe of this process is made with: a DACL that lets only this process's user open
// it, so that no other user can read a log passed through one, or take the one instance first.
class OwnerOnly {
public:
    OwnerOnly()
    {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return;
        }
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        m_user.resize(size);
        const bool known = size > 0 && ::GetTokenInformation(token, TokenUser, m_user.data(), size, &size);
        ::CloseHandle(token);
        if (!known) {
            return;
        }
        const PSID user = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
        m_acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(user));
        const auto acl = reinterpret_cast<ACL*>(m_acl.data());
        m_made = ::InitializeAcl(acl, static_cast<DWORD>(m_acl.size()), ACL_REVISION)
            && ::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user)
            && ::InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION)
            && ::SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE);
        m_attributes = { sizeof(SECURITY_ATTRIBUTES), &m_descriptor, FALSE };
    }

    // nullptr when the DACL could not be made.
    SECURITY_ATTRIBUTES* attributes() { return m_made ? &m_attributes : nullptr; }

private:
    std::vector<char> m_user; // a TOKEN_USER
    std::vector<char> m_acl;
    SECURITY_DESCRIPTOR m_descriptor {};
    SECURITY_ATTRIBUTES m_attributes {};
    bool m_made = false;
};

std::wstring pipeName(const wchar_t* stream)
{
    static std::atomic<unsigned> counter { 0 };
    return L"\\\\.\\pipe\\donation-tally-cli." + std::to_wstring(::GetCurrentProcessId()) + L"." + stream + L"."
        + std::to_wstring(counter.fetch_add(1));
}

// A named pipe with one instance, made here first (another program holding the name fails it), for
// one client on this machine. INVALID_HANDLE_VALUE when it cannot be made.
HANDLE createPipe(const std::wstring& name, DWORD direction)
{
    OwnerOnly security;
    if (security.attributes() == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateNamedPipeW(name.c_str(), direction | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kBlock, kBlock, 0,
        security.attributes());
}

// Waits for the pipe's client; true once it has come, whether or not it has gone again since.
bool awaitClient(HANDLE pipe)
{
    if (::ConnectNamedPipe(pipe, nullptr)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA;
}

bool writeAll(HANDLE file, const char* bytes, DWORD size)
{
    for (DWORD done = 0; done < size;) {
        DWORD put = 0;
        if (!::WriteFile(file, bytes + done, size - done, &put, nullptr) || put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

// The path of an open file on a disk; nullopt when the system gives none.
std::optional<std::wstring> pathOf(HANDLE file)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) {
            return std::nullopt;
        }
        const bool fits = length < path.size();
        path.resize(length);
        if (fits) {
            break;
        }
    }
    // "\\?\C:\..." as "C:\...", as the user would write it, where it is short enough to open so.
    if (path.size() < MAX_PATH) {
        if (path.starts_with(L"\\\\?\\UNC\\")) {
            path = L"\\\\" + path.substr(8);
        } else if (path.starts_with(L"\\\\?\\")) {
            path = path.substr(4);
        }
    }
    return path;
}

// Passes standard input on to the pipe's one client until standard input ends, and closes the
// pipe once the client has read it all. A failed read cuts the client off, so that its own read
// fails rather than find a log that seems to end there.
void relayStandardInput(HANDLE input, HANDLE pipe)
{
    if (awaitClient(pipe)) {
        std::vector<char> block(kBlock);
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(input, block.data(), kBlock, &got, nullptr)) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
                    ::FlushFileBuffers(pipe);
                } else {
                    ::DisconnectNamedPipe(pipe);
                }
                break;
            }
            // An empty read is the end, as the C runtime takes it: Wine's pipes end so rather than
            // broken, and Windows' console so at Ctrl+Z.
            if (got == 0) {
                ::FlushFileBuffers(pipe);
                break;
            }
            if (!writeAll(pipe, block.data(), got)) {
                break; // the run stopped reading: the log failed
            }
        }
    }
    ::CloseHandle(pipe);
}

// Whether a path names a named pipe: \\.\pipe\NAME, or \\HOST\pipe\NAME on another machine.
bool isPipePath(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'/', L'\\');
    std::transform(path.begin(), path.end(), path.begin(), [](wchar_t c) { return std::towlower(c); });
    const std::size_t host = path.starts_with(L"\\\\") ? path.find(L'\\', 2) : std::wstring::npos;
    return host != std::wstring::npos && path.compare(host, 6, L"\\pipe\\") == 0;
}

struct Identity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const Identity&) const = default;
};

// The identity of a file on a disk; nullopt for anything else (a pipe, the console).
std::optional<Identity> identityOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (file == nullptr || file == INVALID_HANDLE_VALUE || ::GetFileType(file) != FILE_TYPE_DISK
        || !::GetFileInformationByHandle(file, &info)) {
        return std::nullopt;
    }
    return Identity { info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow };
}

// The identity of a file named on the command line, or of the standard stream for "-".
std::optional<Identity> identify(const std::string& argument, DWORD standardStream)
{
    if (argument == "-") {
        return identityOf(::GetStdHandle(standardStream));
    }
    const std::filesystem::path path = console::pathFromArgument(argument);
    // Opening a named pipe to look at it would connect to its server, which takes every client
    // for the one it waits for.
    if (isPipePath(path.native())) {
        return std::nullopt;
    }
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const std::optional<Identity> identity = identityOf(file);
    ::CloseHandle(file);
    return identity;
}

} // namespace

std::filesystem::path standardInputPath()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        throw tally::Error(u"Cannot read from standard input");
    }
    // A file is read from its start and, like any log on a disk, in parts and in place.
    if (::GetFileType(input) == FILE_TYPE_DISK) {
        if (const std::optional<std::wstring> path = pathOf(input)) {
            return *path;
        }
    }
    const std::wstring name = pipeName(L"stdin");
    const HANDLE pipe = createPipe(name, PIPE_ACCESS_OUTBOUND);
    if (pipe == INVALID_HANDLE_VALUE) {
        throw tally::Error(u"Cannot read from standard input");
    }
    // Standard input is the process's, and so is its relay: it may wait for input the run no
    // longer wants when the run ends, and the process's end ends it.
    std::thread([input, pipe] { relayStandardInput(input, pipe); }).detach();
    return name;
}

bool isSameFile(const std::string& log, const std::string& report)
{
    const std::optional<Identity> logIdentity = identify(log, STD_INPUT_HANDLE);
    return logIdentity && identify(report, STD_OUTPUT_HANDLE) == logIdentity;
}

struct StdoutRelay::Pipe {
    void relay();

    std::wstring name;
    HANDLE server = INVALID_HANDLE_VALUE;
    DWORD error = 0; // of the first failed write to standard output
    std::thread thread;
};

StdoutRelay::StdoutRelay()
    : m_pipe(std::make_unique<Pipe>())
{
    m_pipe->name = pipeName(L"stdout");
    m_pipe->server = createPipe(m_pipe->name, PIPE_ACCESS_INBOUND);
    if (m_pipe->server == INVALID_HANDLE_VALUE) {
        throw tally::Error(u"Cannot write to standard output");
    }
    m_pipe->thread = std::thread([pipe = m_pipe.get()] { pipe->relay(); });
}

StdoutRelay::~StdoutRelay() { finish(); }

std::filesystem::path StdoutRelay::path() const { return m_pipe->name; }

bool StdoutRelay::finish()
{
    if (m_pipe->thread.joinable()) {
        // A relay still waiting for its writer, as when the run failed before the report, is woken
        // by one that writes nothing. Once the report's writer has come, nobody else can.
        const HANDLE wake = ::CreateFileW(m_pipe->name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (wake != INVALID_HANDLE_VALUE) {
            ::CloseHandle(wake);
        }
        m_pipe->thread.join();
    }
    if (m_pipe->server != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_pipe->server);
        m_pipe->server = INVALID_HANDLE_VALUE;
    }
    return m_pipe->error == 0;
}

void StdoutRelay::Pipe::relay()
{
    if (!awaitClient(server)) {
        return;
    }
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    std::vector<char> block(kBlock);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(server, block.data(), kBlock, &got, nullptr)) {
            return; // the writer has closed its end
        }
        // After a failure the rest is read and dropped, so the writer is never left waiting.
        if (error == 0 && got > 0 && !writeAll(output, block.data(), got)) {
            error = std::max<DWORD>(::GetLastError(), 1);
        }
    }
}
