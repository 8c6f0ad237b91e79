#pragma once

#include "tally/platform/files.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tally {

// Part of a file mapped into memory, so that it is read in place rather than copied into a
// buffer first: the copy is a large part of the cost of a big log.
//
// A mapped file that becomes shorter while it is read would raise SIGBUS on the pages past its
// new end, and end the process. A view guards against that: such a page reads as zeros, and
// lostPages() tells that the view no longer holds the file.
class FileView {
public:
    // Maps length bytes of the open file from offset. nullopt where files cannot be mapped, or
    // this one cannot; the caller then reads it instead.
    //
    // The first view of a process installs a handler for SIGBUS, for the whole process. That is
    // why only a front end that asks for it maps a log (TallyOptions::mapFile).
    static std::optional<FileView> map(platform::FileHandle file, std::uint64_t offset, std::size_t length);

    FileView(FileView&& other) noexcept;
    FileView& operator=(FileView&& other) noexcept;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    ~FileView();

    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // Whether a page went missing while the view was read (it read as zeros).
    bool lostPages() const;

private:
    FileView() = default;
    void release();

    void* m_mapping = nullptr; // page-aligned, holding the view
    std::size_t m_mappingLength = 0;
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    int m_guard = -1; // the slot of the SIGBUS guard that watches the mapping
};

} // namespace tally
