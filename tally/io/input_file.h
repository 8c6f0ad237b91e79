#pragma once

#include "tally/base/error.h"
#include "tally/io/byte_source.h"
#include "tally/platform/files.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tally {

// The full path of a file, for messages.
std::u16string fullPathText(const std::filesystem::path& path);

// A log file opened for reading. Throws Error with "Cannot open file ..." when it cannot be
// opened and "Cannot read file ..." when a read fails.
//
// A regular file is the log it was when it was opened: its size then is where it ends, whether
// read as a stream or in parts. Bytes another program adds meanwhile are not read, and a file found
// shorter than that size fails the read, after the lines before the missing bytes. Standard input
// (platform::isStandardInput()) is read as a stream, on from where it stands, to its end.
class InputFile : public ByteSource {
public:
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to buffer.size() bytes; returns 0 only at the end of the file.
    std::size_t read(std::span<char> buffer) override;

    // The size, when it was opened, of a regular file whose parts can be read from several threads
    // at once with readAt(); nullopt for anything else (a pipe, a device, standard input).
    std::optional<std::uint64_t> sizeForReadsAt() const;

    // Reads exactly buffer.size() bytes from offset, on any thread. Throws Error when it cannot,
    // the file having become shorter included.
    void readAt(std::uint64_t offset, std::span<char> buffer) const;

    // The size of the file now; nullopt when it cannot be told.
    std::optional<std::uint64_t> currentSize() const { return platform::currentSize(m_file); }

    // The error of a read that found the file shorter than it was.
    Error shortReadError() const;

private:
    Error readError(const std::u16string& why) const;

    std::filesystem::path m_path;
    platform::FileHandle m_file = platform::kNoFile;
    std::optional<std::uint64_t> m_size; // of a regular file, when it was opened
    std::uint64_t m_position = 0; // where read() goes on from
};

} // namespace tally
