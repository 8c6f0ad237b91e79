// Logs through Win32 handles, their paths in UTF-16 throughout: opening, reading, sizes and whether
// two paths name one file. Reports written whole or not at all are in replacement_win32.cpp.

#include "tally/platform/files.h"

#include "tally/platform/files_win32.h"
#include "tally/platform/system_text_win32.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>

namespace tally::platform {

using detail::fileHandle;
using detail::handle;
using detail::isPipePath;
using detail::kMostAtOnce;

std::u16string noSuchFileText() { return systemErrorText(ERROR_FILE_NOT_FOUND); }

// The command line hands standard input over as a file's path or a pipe's name, opened as any other.
bool isStandardInput(const std::filesystem::path&) { return false; }

FileHandle openForReading(const std::filesystem::path& path, std::u16string& whyNot)
{
    // Shared with readers, writers and deleters alike, as log viewers open logs: a game keeps
    // today's log open for writing while it runs, and cmd keeps the temporary file of a pipe
    // ("type log.txt | donation-tally-cli -") open for writing too. What is read is the log as it
    // was when opened (InputFile keeps to its size then); a program that shares the log with no
    // writer still has it refused, in the system's words. A folder cannot be opened this way at all
    // (that takes FILE_FLAG_BACKUP_SEMANTICS), and the system says so.
    //
    // Opened for overlapped reads: the workers read their ranges at once, and the system reads
    // such a handle at each read's own offset without serializing the reads or moving a file
    // pointer that all share. readSome() keeps the stream's place itself.
    const HANDLE file
        = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        whyNot = systemErrorText(::GetLastError());
        return kNoFile;
    }
    return fileHandle(file);
}

void closeFile(FileHandle file) { ::CloseHandle(handle(file)); }

namespace {

// The event one read waits on. Reads on other threads may be in flight on the same handle, so
// none can wait on the handle itself. An event is made for each read rather than kept per thread:
// a thread_local object's destructor runs, in the statically linked MinGW build, after the
// thread's storage is freed, and would close whatever handle it then found there.
class ReadEvent {
public:
    ReadEvent()
        : m_handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~ReadEvent()
    {
        if (m_handle != nullptr) {
            ::CloseHandle(m_handle);
        }
    }
    ReadEvent(const ReadEvent&) = delete;
    ReadEvent& operator=(const ReadEvent&) = delete;
    HANDLE handle() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Reads up to buffer.size() bytes at offset (which a pipe or a device ignores) and waits for
// them. Returns the count, 0 at the end; nullopt with the system's error when the read fails.
std::optional<std::size_t> readOverlapped(HANDLE file, std::uint64_t offset, std::span<char> buffer, DWORD& error)
{
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const ReadEvent event;
    at.hEvent = event.handle();
    if (at.hEvent == nullptr) {
        error = ::GetLastError();
        return std::nullopt;
    }
    const auto want = static_cast<DWORD>(std::min(buffer.size(), kMostAtOnce));
    DWORD got = 0;
    bool done = ::ReadFile(file, buffer.data(), want, nullptr, &at) || ::GetLastError() == ERROR_IO_PENDING;
    done = done && ::GetOverlappedResult(file, &at, &got, TRUE);
    error = done ? ERROR_SUCCESS : ::GetLastError();
    if (!done) {
        // At or past the end of a file, and a pipe whose writers have all gone: the end.
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
            return 0;
        }
        return std::nullopt;
    }
    return got;
}

// Reads up to buffer.size() bytes of a file on disk at offset and waits for them, as
// readOverlapped() does but with no event of its own: a read of cached data completes at once,
// and an event made, set and closed for each read cost more than the read (under Wine, four
// calls to its server; a search reads a range of 256 KiB at a time). A read that is still
// pending is waited for by its own state. The handle is signalled when a read on it completes, but
// another read starting meanwhile clears it again, so the waits on it are short.
std::optional<std::size_t> readAtOffset(HANDLE file, std::uint64_t offset, std::span<char> buffer, DWORD& error)
{
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const auto want = static_cast<DWORD>(std::min(buffer.size(), kMostAtOnce));
    if (!::ReadFile(file, buffer.data(), want, nullptr, &at)) {
        error = ::GetLastError();
        if (error != ERROR_IO_PENDING) {
            return error == ERROR_HANDLE_EOF ? std::optional<std::size_t>(0) : std::nullopt;
        }
        while (!HasOverlappedIoCompleted(&at)) {
            ::WaitForSingleObject(file, 1);
        }
    }
    DWORD got = 0;
    if (!::GetOverlappedResult(file, &at, &got, FALSE)) {
        error = ::GetLastError();
        return error == ERROR_HANDLE_EOF ? std::optional<std::size_t>(0) : std::nullopt;
    }
    error = ERROR_SUCCESS;
    return got;
}

} // namespace

std::optional<std::size_t> readSome(FileHandle file, std::span<char> buffer, std::u16string& whyNot)
{
    // The system keeps no place for a handle opened for overlapped reads, but still stores the
    // one it is given: the stream reads from there and moves it on. Reads at offsets leave it be.
    LARGE_INTEGER position {};
    const bool seekable = ::SetFilePointerEx(handle(file), LARGE_INTEGER {}, &position, FILE_CURRENT) != 0;
    DWORD error = ERROR_SUCCESS;
    const std::optional<std::size_t> got
        = readOverlapped(handle(file), static_cast<std::uint64_t>(position.QuadPart), buffer, error);
    if (!got) {
        whyNot = systemErrorText(error);
        return std::nullopt;
    }
    if (seekable && *got > 0) {
        position.QuadPart += static_cast<LONGLONG>(*got);
        ::SetFilePointerEx(handle(file), position, nullptr, FILE_BEGIN);
    }
    return got;
}

std::optional<std::uint64_t> sizeForReadsAt(FileHandle file)
{
    LARGE_INTEGER size {};
    if (::GetFileType(handle(file)) != FILE_TYPE_DISK || !::GetFileSizeEx(handle(file), &size)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool readAt(FileHandle file, std::uint64_t offset, std::span<char> buffer, std::u16string& whyNot)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        DWORD error = ERROR_SUCCESS;
        const std::optional<std::size_t> got = readAtOffset(handle(file), offset + done, buffer.subspan(done), error);
        if (!got) {
            whyNot = systemErrorText(error);
            return false;
        }
        if (*got == 0) {
            whyNot.clear(); // ended before the bytes asked for
            return false;
        }
        done += *got;
    }
    return true;
}

std::optional<std::uint64_t> currentSize(FileHandle file)
{
    LARGE_INTEGER size {};
    if (!::GetFileSizeEx(handle(file), &size)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<FileStamp> fileStamp(FileHandle file)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(handle(file), &info)) {
        return std::nullopt;
    }
    return FileStamp { (std::uint64_t { info.nFileSizeHigh } << 32) | info.nFileSizeLow,
        static_cast<std::int64_t>(
            (std::uint64_t { info.ftLastWriteTime.dwHighDateTime } << 32) | info.ftLastWriteTime.dwLowDateTime) };
}

// Under Wine each ReadFile is also a call to its server, about 10 us of the program's own processor
// time: reads of 1 MiB took about 3 ms off 100 MB against 256 KiB (chat log, one thread).
std::size_t searchReadBytes() { return 1 << 20; }

// Opening a named pipe only to look at it would connect to its server, which takes every client for
// the one it waits for, the one that writes or reads: such a path is opened once, to be used.
bool detail::isPipePath(const std::filesystem::path& path)
{
    std::wstring text = path.native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    const std::size_t host = text.starts_with(L"\\\\") ? text.find(L'\\', 2) : std::wstring::npos;
    return host != std::wstring::npos && text.compare(host, 6, L"\\pipe\\") == 0;
}

namespace {

// A file opened only to be looked at (its identity), whatever it is and whoever has it open.
HANDLE openToLookAt(const std::filesystem::path& path)
{
    return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    // A pipe has no identity to compare, and is no file that a report could replace.
    if (isPipePath(first) || isPipePath(second)) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info[2] {};
    const std::filesystem::path* paths[2] = { &first, &second };
    for (int k = 0; k < 2; ++k) {
        const HANDLE file = openToLookAt(*paths[k]);
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
        const BOOL known = ::GetFileInformationByHandle(file, &info[k]);
        ::CloseHandle(file);
        if (!known) {
            return false;
        }
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber
        && info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

} // namespace tally::platform
