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
    const HANDLE file = ::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

std::optional<std::size_t> readSome(FileHandle file, std::span<char> buffer, std::u16string& whyNot)
{
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min(buffer.size(), kMostAtOnce));
    if (!::ReadFile(handle(file), buffer.data(), want, &got, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return 0; // a pipe whose writers have all gone is at its end
        }
        whyNot = errorText(error);
        return std::nullopt;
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
    // A read at an offset moves the file pointer of a handle opened for plain reads, and the start
    // of a log may be looked at before it is read as a stream: the pointer is put back. Reads as a
    // stream never run beside reads at offsets, so the pointer is nobody else's meanwhile.
    LARGE_INTEGER position {};
    ::SetFilePointerEx(handle(file), LARGE_INTEGER {}, &position, FILE_CURRENT);
    struct PutBack {
        HANDLE file;
        LARGE_INTEGER position;
        ~PutBack() { ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN); }
    } putBack {handle(file), position};

    std::size_t done = 0;
    while (done < buffer.size()) {
        // An OVERLAPPED with an offset reads from there, whatever the other threads read meanwhile.
        OVERLAPPED at {};
        const std::uint64_t from = offset + done;
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD got = 0;
        const auto want = static_cast<DWORD>(std::min(buffer.size() - done, kMostAtOnce));
        if (!::ReadFile(handle(file), buffer.data() + done, want, &got, &at) || got == 0) {
            // Shorter than it was when the tally began: what it held is no longer there to read.
            const DWORD error = ::GetLastError();
            whyNot = errorText(got == 0 && error == ERROR_SUCCESS ? ERROR_HANDLE_EOF : error);
            return false;
        }
        done += got;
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
