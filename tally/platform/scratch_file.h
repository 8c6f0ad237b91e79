#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

// Files for a C library that opens them by a narrow name, with fopen(): on Windows such a name is
// in the ANSI code page, which may lack characters of a folder's name.
namespace tally::platform {

// An empty file of the system's temporary folder, with a name such a library can open; removed
// when done with.
class ScratchFile {
public:
    // nullopt, with the system's reason, when none can be made.
    static std::optional<ScratchFile> create(std::u16string& whyNot);
    ScratchFile(ScratchFile&& other) noexcept
        : m_path(std::move(other.m_path))
        , m_narrowName(std::move(other.m_narrowName))
    {
        other.m_path.clear();
    }
    ScratchFile& operator=(ScratchFile&&) = delete;
    ~ScratchFile();

    const std::filesystem::path& path() const noexcept { return m_path; }
    // The name as fopen() takes it.
    const std::string& narrowName() const noexcept { return m_narrowName; }

private:
    ScratchFile(std::filesystem::path path, std::string narrowName)
        : m_path(std::move(path))
        , m_narrowName(std::move(narrowName))
    {
    }

    std::filesystem::path m_path;
    std::string m_narrowName;
};

// The system's temporary folder as fopen() takes it, for a library's own temporary files; empty
// where the library's default place will do.
std::string narrowTemporaryFolder();

} // namespace tally::platform
