// Views of files with CreateFileMapping and MapViewOfFile.
//
// Windows refuses to cut short a file that has a view mapped, even to a writer the log is shared
// with, so no page of a view can go missing while it is read. A range past where the file now
// ends cannot be mapped at all, and is read, and found short, as any other.

#include "tally/io/file_view.h"

#include <windows.h>

namespace tally {

std::optional<FileView> FileView::map(platform::FileHandle file, std::uint64_t offset, std::size_t length)
{
    if (length == 0) {
        return std::nullopt;
    }
    SYSTEM_INFO system {};
    ::GetSystemInfo(&system);
    const std::uint64_t mapFrom = offset - offset % system.dwAllocationGranularity;
    const std::size_t mappingLength = length + static_cast<std::size_t>(offset - mapFrom);
    const HANDLE section = ::CreateFileMappingW(reinterpret_cast<HANDLE>(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (section == nullptr) {
        return std::nullopt;
    }
    void* mapping = ::MapViewOfFile(
        section, FILE_MAP_READ, static_cast<DWORD>(mapFrom >> 32), static_cast<DWORD>(mapFrom), mappingLength);
    // The view holds the section for as long as it lives.
    ::CloseHandle(section);
    if (mapping == nullptr) {
        return std::nullopt;
    }
    FileView view;
    view.m_mapping = mapping;
    view.m_mappingLength = mappingLength;
    view.m_data = static_cast<const char*>(mapping) + (offset - mapFrom);
    view.m_size = length;
    return view;
}

bool FileView::lostPages() const
{
    return false;
}

void FileView::release()
{
    if (m_mapping) {
        ::UnmapViewOfFile(m_mapping);
        m_mapping = nullptr;
    }
}

} // namespace tally
