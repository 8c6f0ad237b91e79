#include "tally/platform/scratch_file.h"

#include <windows.h>

#include <string>

namespace tally::platform {

namespace {

std::u16string errorText(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD length
        = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text;
    if (length > 0 && buffer != nullptr) {
        text.assign(buffer, buffer + length);
    }
    ::LocalFree(buffer);
    while (
        !text.empty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.')) {
        text.pop_back();
    }
    return text;
}

// name in the ANSI code page, as the C runtime's fopen() reads it; nullopt when a character of it
// has none there.
std::optional<std::string> ansiName(const std::wstring& name)
{
    if (name.empty()) {
        return std::string();
    }
    BOOL lossy = FALSE;
    const int length = ::WideCharToMultiByte(
        CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), static_cast<int>(name.size()), bytes.data(),
        length, nullptr, &lossy);
    return bytes;
}

// A path in the ANSI code page: as it is, or else its short (8.3) form, which a volume that keeps
// short names gives in ASCII.
std::optional<std::string> narrowPath(const std::wstring& path)
{
    if (std::optional<std::string> name = ansiName(path)) {
        return name;
    }
    std::wstring shortPath(MAX_PATH, L'\0');
    const DWORD length = ::GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    if (length == 0 || length >= shortPath.size()) {
        return std::nullopt;
    }
    shortPath.resize(length);
    return ansiName(shortPath);
}

std::wstring temporaryFolder()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    folder.resize(length > 0 && length < folder.size() ? length : 0);
    return folder;
}

} // namespace

std::optional<ScratchFile> ScratchFile::create(std::u16string& whyNot)
{
    std::wstring name(MAX_PATH + 1, L'\0');
    // An ASCII name in the folder, made unique and created empty by the system.
    if (::GetTempFileNameW(temporaryFolder().c_str(), L"dtw", 0, name.data()) == 0) {
        whyNot = errorText(::GetLastError());
        return std::nullopt;
    }
    name.resize(name.find(L'\0'));
    const std::optional<std::string> narrow = narrowPath(name);
    if (!narrow) {
        ::DeleteFileW(name.c_str());
        whyNot = errorText(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    return ScratchFile(name, *narrow);
}

std::string narrowTemporaryFolder() { return narrowPath(temporaryFolder()).value_or(std::string()); }

ScratchFile::~ScratchFile()
{
    if (!m_path.empty()) {
        ::DeleteFileW(m_path.c_str());
    }
}

} // namespace tally::platform
