// Reports written whole or not at all through Win32 handles: a temporary file beside the report,
// flushed and put in its place with ReplaceFileW or MoveFileExW, and removed when Ctrl+C or the
// console closing ends the process first.

// rand_s, the C runtime's call on the system's randomness, is declared only when asked for, before
// any header brings in stdlib.h.
#define _CRT_RAND_S

#include "tally/platform/files.h"

#include "tally/platform/files_win32.h"
#include "tally/platform/system_text_win32.h"

#include <windows.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

namespace tally::platform {

using detail::fileHandle;
using detail::handle;
using detail::isPipePath;
using detail::kMostAtOnce;

namespace {

// The temporary files being written, for the console's control handler to remove. Ctrl+C ends the
// whole process, so this is the process's own list, in fixed slots.
struct PendingFile {
    std::atomic<bool> used { false };
    wchar_t path[MAX_PATH * 4] {};
};
std::array<PendingFile, 8> g_pending;

void remember(const std::filesystem::path& temporary)
{
    const std::wstring& text = temporary.native();
    if (text.size() >= std::size(PendingFile {}.path)) {
        return;
    }
    for (PendingFile& slot : g_pending) {
        bool expected = false;
        if (slot.used.compare_exchange_strong(expected, true)) {
            std::wmemcpy(slot.path, text.c_str(), text.size() + 1);
            return;
        }
    }
}

void forget(const std::filesystem::path& temporary)
{
    for (PendingFile& slot : g_pending) {
        if (slot.used.load() && temporary.native() == slot.path) {
            slot.path[0] = L'\0';
            slot.used.store(false);
            return;
        }
    }
}

BOOL WINAPI removePending(DWORD /*event*/)
{
    // The file was opened sharing deletion, so it goes as soon as the process has closed it.
    for (PendingFile& slot : g_pending) {
        if (slot.used.load() && slot.path[0] != L'\0') {
            ::DeleteFileW(slot.path);
        }
    }
    return FALSE; // and the process ends as it would have
}

// A short random name, so that a report whose own name is as long as the file system allows still
// has a temporary file beside it: "." and 7 letters or digits and ".tmp", 12 characters. Letters of
// one case, as the system's names ignore case.
std::wstring temporaryName()
{
    static constexpr std::wstring_view kLetters = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring name = L".";
    for (int k = 0; k < 7; ++k) {
        unsigned int random = 0;
        if (::rand_s(&random) != 0) {
            // Without the system's randomness the name is still tried until one is free.
            static std::atomic<unsigned> counter { 0 };
            random = ::GetCurrentProcessId() * 2654435761U + counter.fetch_add(1) * 40503U + ::GetTickCount();
        }
        name += kLetters[random % kLetters.size()];
    }
    name += L".tmp";
    return name;
}

} // namespace

std::optional<Replacement> beginReplacing(const std::filesystem::path& given, std::u16string& whyNot)
{
    // With the system's separators, and full: ReplaceFileW turns down a path with forward slashes,
    // as Wine hands on a Unix path, and under Wine a name without a folder such as "s.csv" ("The
    // directory name is invalid"). The system makes a path full in the same way when it opens a
    // file, against the current folder. A pipe's path is left as it is.
    std::filesystem::path path = given;
    if (!isPipePath(path)) {
        path.make_preferred();
        std::error_code error;
        if (std::filesystem::path full = std::filesystem::absolute(path, error); !error && !full.empty()) {
            path = std::move(full);
        }
    }
    Replacement replacement;
    replacement.target = path;
    const bool pipe = isPipePath(path);
    const DWORD attributes = pipe ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        whyNot = systemErrorText(ERROR_ACCESS_DENIED); // what creating a file there says
        return std::nullopt;
    }
    // Opened as it stands first: a device (NUL, a pipe) is written in place; a file that another
    // program holds open is refused, as writing it in place would have been. A named pipe that is
    // not there is refused too: no file can be made in its place.
    const HANDLE existing = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        if (::GetFileType(existing) != FILE_TYPE_DISK) {
            replacement.file = fileHandle(existing);
            return replacement;
        }
        ::CloseHandle(existing);
    } else if (const DWORD error = ::GetLastError(); pipe || error != ERROR_FILE_NOT_FOUND) {
        whyNot = systemErrorText(error);
        return std::nullopt;
    }

    const std::filesystem::path folder = path.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = temporaryName();
        replacement.temporary = folder.empty() ? std::filesystem::path(name) : folder / name;
        // Known to the control handler before the file is made, so that Ctrl+C finds it.
        remember(replacement.temporary);
        // Shared with nobody while it is written, but for deletion, so that Ctrl+C can remove it.
        const HANDLE file = ::CreateFileW(replacement.temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            replacement.file = fileHandle(file);
            return replacement;
        }
        const DWORD error = ::GetLastError();
        // Someone else's file, or none: not for the handler to remove.
        forget(replacement.temporary);
        replacement.temporary.clear();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            whyNot = systemErrorText(error);
            return std::nullopt;
        }
    }
    whyNot = systemErrorText(ERROR_FILE_EXISTS);
    return std::nullopt;
}

bool writeAll(FileHandle file, std::string_view bytes, std::u16string& whyNot)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        const auto want = static_cast<DWORD>(std::min(bytes.size() - done, kMostAtOnce));
        if (!::WriteFile(handle(file), bytes.data() + done, want, &put, nullptr) || put == 0) {
            const DWORD error = ::GetLastError();
            whyNot = systemErrorText(put == 0 && error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
            return false;
        }
        done += put;
    }
    return true;
}

bool finishReplacing(Replacement& replacement, std::u16string& whyNot)
{
    const HANDLE file = handle(replacement.file);
    replacement.file = kNoFile;
    if (replacement.temporary.empty()) {
        if (!::CloseHandle(file)) {
            whyNot = systemErrorText(::GetLastError());
            return false;
        }
        return true;
    }
    if (!::FlushFileBuffers(file)) {
        whyNot = systemErrorText(::GetLastError());
        ::CloseHandle(file);
        return false;
    }
    if (!::CloseHandle(file)) {
        whyNot = systemErrorText(::GetLastError());
        return false;
    }
    // ReplaceFileW keeps the old report's attributes and access rights; a report that is new takes
    // its folder's. A read-only report is refused by both, as writing it in place would have been.
    const bool replaced = ::GetFileAttributesW(replacement.target.c_str()) != INVALID_FILE_ATTRIBUTES
        ? ::ReplaceFileW(replacement.target.c_str(), replacement.temporary.c_str(), nullptr,
              REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)
            != 0
        : ::MoveFileExW(replacement.temporary.c_str(), replacement.target.c_str(),
              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
            != 0;
    if (!replaced) {
        whyNot = systemErrorText(::GetLastError());
        return false;
    }
    forget(replacement.temporary);
    replacement.temporary.clear();
    return true;
}

void abandonReplacing(Replacement& replacement)
{
    if (replacement.file != kNoFile) {
        ::CloseHandle(handle(replacement.file));
        replacement.file = kNoFile;
    }
    if (!replacement.temporary.empty()) {
        ::DeleteFileW(replacement.temporary.c_str());
        forget(replacement.temporary);
        replacement.temporary.clear();
    }
}

void removeReplacementsOnSignals() { ::SetConsoleCtrlHandler(removePending, TRUE); }

} // namespace tally::platform
