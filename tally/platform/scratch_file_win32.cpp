#include "tally/platform/scratch_file.h"
#include "tally/platform/system_text_win32.h"

#include <windows.h>

#include <string>

namespace tally::platform {

namespace {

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
        whyNot = systemErrorText(::GetLastError());
        return std::nullopt;
    }
    name.resize(name.find(L'\0'));
    const std::optional<std::string> narrow = narrowPath(name);
    if (!narrow) {
        ::DeleteFileW(name.c_str());
        whyNot = systemErrorText(ERROR_INVALID_NAME);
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
