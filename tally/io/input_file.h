#pragma once

#include "tally/base/error.h"
#include "tally/io/byte_source.h"
#include "tally/platform/files.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tally {

// The full path of a file, for messages.
std::u16string fullPathText(const std::filesystem::path& path);

// The message of a log that cannot be opened, why being the system's words.
std::u16string cannotOpenMessage(const std::filesystem::path& path, std::u16string_view why);

// A log file opened for reading. Throws Error with "Cannot open file ..." when it cannot be
// opened and "Cannot read file ..." when a read fails.
//
// A regular file is the log it was when it was opened: its size then is where it ends, whether
// read as a stream or in parts. Bytes another program adds meanwhile are not read. A file whose
// bytes up to that size change fails with "The log changed while it was read", where that is cheap
// to tell: a file shorter than it was, at each read (by its size, or by a read that ends early); a
// few bytes at either end of each part read, kept and compared whenever a later read covers them
// again (the parts overlap, and the names are read again); the last bytes a stream read, compared
// when the file was written to since; and a file written to without growing, once it has been read
// (checkUnchanged()). Standard input (platform::isStandardInput()) is read as a stream, on from
// where it stands, to its end.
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

    // Throws the error of a log that changed when it is found shorter than it was when opened, or
    // written to without growing; an append is no change. For a regular file alone, once it has
    // been read.
    void checkUnchanged() const;

    // The error of a log found to have changed while it was read.
    Error changedError() const;

private:
    Error readError(const std::u16string& why) const;
    // Throws the error of a log that changed when the file is shorter than it was; else its stamp
    // now, when it can be told.
    std::optional<platform::FileStamp> checkNotShorter() const;
    // Compares the samples kept of earlier reads that bytes, read from offset, cover again, and
    // keeps its own.
    void matchSamples(std::uint64_t offset, std::span<const char> bytes) const;
    // After a write to the file, whether the last bytes read() gave are still there.
    void checkStreamTail(const platform::FileStamp& now);

    static constexpr std::size_t kSampleBytes = 16;
    struct Sample {
        std::array<char, kSampleBytes> bytes {};
        std::size_t length = 0;
    };

    std::filesystem::path m_path;
    platform::FileHandle m_file = platform::kNoFile;
    std::optional<std::uint64_t> m_size; // of a regular file, when it was opened
    std::optional<platform::FileStamp> m_stamp; // of a regular file, when it was opened
    std::uint64_t m_position = 0; // where read() goes on from
    mutable std::mutex m_samplesMutex;
    mutable std::map<std::uint64_t, Sample> m_samples; // by offset, of the reads at offsets
    Sample m_streamTail; // the last bytes read() gave, up to m_position
    std::int64_t m_streamSeen = 0; // the time of the last write read() has looked at
};

} // namespace tally
