// Files through Win32 handles, their paths in UTF-16 throughout.

#include "tally/platform/files.h"

#include <windows.h>

#include <algorithm>

namespace tally::platform {

namespace {

HANDLE handle(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

FileHandle fileHandle(HANDLE file)
{
    return reinterpret_cast<FileHandle>(file);
}

std::u16string errorText(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text;
    if (length > 0 && buffer != nullptr) {
        text.assign(buffer, buffer + length);
    } else {
        text = u"System error " + [](DWORD n) {
            const std::string digits = std::to_string(n);
            return std::u16string(digits.begin(), digits.end());
        }(error);
    }
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.')) {
        text.pop_back();
    }
    return text;
}

// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t kMostAtOnce = 1u << 30;

} // namespace

FileHandle openForReading(const std::filesystem::path& path, std::u16string& whyNot)
{
    // Shared with readers but not with writers: a log that another program holds open for writing
    // is refused, and none can start writing to it while it is tallied. A folder cannot be opened
    // this way at all (that takes FILE_FLAG_BACKUP_SEMANTICS), and the system says so.
    //
    // Opened for overlapped reads: the workers read their ranges at once, and the system reads
    // such a handle at each read's own offset without serializing the reads or moving a file
    // pointer that all share. readSome() keeps the stream's place itself.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        whyNot = errorText(::GetLastError());
        return kNoFile;
    }
    return fileHandle(file);
}

void closeFile(FileHandle file)
{
    ::CloseHandle(handle(file));
}

namespace {

// The event a thread's reads wait on, made once per thread. Reads on other threads may be in
// flight on the same handle, so none can wait on the handle itself.
HANDLE readEvent()
{
    struct Event {
        HANDLE handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ~Event()
        {
            if (handle != nullptr) {
                ::CloseHandle(handle);
            }
        }
    };
    thread_local const Event event;
    return event.handle;
}

// Reads up to buffer.size() bytes at offset (which a pipe or a device ignores) and waits for
// them. Returns the count, 0 at the end; nullopt with the system's error when the read fails.
std::optional<std::size_t> readOverlapped(HANDLE file, std::uint64_t offset, std::span<char> buffer, DWORD& error)
{
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    at.hEvent = readEvent();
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
        whyNot = errorText(error);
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
        const std::optional<std::size_t> got = readOverlapped(handle(file), offset + done, buffer.subspan(done), error);
        if (!got || *got == 0) {
            // Shorter than it was when the tally began: what it held is no longer there to read.
            whyNot = errorText(got ? ERROR_HANDLE_EOF : error);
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

std::u16string shortReadText()
{
    return errorText(ERROR_HANDLE_EOF);
}

FileHandle createForWriting(const std::filesystem::path& path, std::u16string& whyNot)
{
    // Shared with nobody while it is written.
    const HANDLE file
        = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        whyNot = errorText(::GetLastError());
        return kNoFile;
    }
    return fileHandle(file);
}

bool writeAll(FileHandle file, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        const auto want = static_cast<DWORD>(std::min(bytes.size() - done, kMostAtOnce));
        if (!::WriteFile(handle(file), bytes.data() + done, want, &put, nullptr) || put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

bool closeWritten(FileHandle file)
{
    return ::CloseHandle(handle(file)) != 0;
}

} // namespace tally::platform
