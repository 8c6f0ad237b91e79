#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Files as the operating system gives them: POSIX descriptors, or Win32 handles on Windows. A call
// that fails says why in whyNot, in the system's own words, without trailing spaces, line breaks
// or full stops, as the messages put that text in the middle of a sentence.
namespace tally::platform {

// A descriptor, or a HANDLE on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Opens an existing file to read it, sharing it with other readers but not with writers where the
// platform can refuse writers. Refuses a folder.
FileHandle openForReading(const std::filesystem::path& path, std::u16string& whyNot);
void closeFile(FileHandle file);

// Reads up to buffer.size() bytes; 0 only at the end. nullopt when the read fails.
std::optional<std::size_t> readSome(FileHandle file, std::span<char> buffer, std::u16string& whyNot);

// The size of a regular file whose parts can be read from several threads at once with readAt();
// nullopt for anything else (a pipe, a device).
std::optional<std::uint64_t> sizeForReadsAt(FileHandle file);

// Reads exactly buffer.size() bytes from offset, on any thread; false when it cannot, the file
// having become shorter included. Where readSome() goes on from stays as it was.
bool readAt(FileHandle file, std::uint64_t offset, std::span<char> buffer, std::u16string& whyNot);

// The size of the file now; nullopt when it cannot be told.
std::optional<std::uint64_t> currentSize(FileHandle file);

// The system's text for a read that found fewer bytes than the file held.
std::u16string shortReadText();

// Creates or empties a file and opens it to write, held exclusively where the platform can.
FileHandle createForWriting(const std::filesystem::path& path, std::u16string& whyNot);

// Writes all of bytes; false when fewer were stored.
bool writeAll(FileHandle file, std::string_view bytes);

// Closes a file written to; false when the close failed, which can mean the data never reached
// the disk (network file systems report late).
bool closeWritten(FileHandle file);

} // namespace tally::platform
