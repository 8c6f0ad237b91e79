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

// Whether path stands for the process's standard input, which openForReading() then gives itself,
// read on from where it stands, rather than opened anew: /dev/stdin on POSIX; none on Windows.
bool isStandardInput(const std::filesystem::path& path);

// Opens an existing file to read it, sharing it with other programs that read, write or delete it
// (on Windows too, where a program that shares it with no reader or writer still has it refused).
// Refuses a folder. A FIFO is read once its writer has come, as a pipe.
FileHandle openForReading(const std::filesystem::path& path, std::u16string& whyNot);
// What openForReading() says of a file that is not there.
std::u16string noSuchFileText();
void closeFile(FileHandle file);

// Reads up to buffer.size() bytes; 0 only at the end. nullopt when the read fails.
std::optional<std::size_t> readSome(FileHandle file, std::span<char> buffer, std::u16string& whyNot);

// The size of a regular file whose parts can be read from several threads at once with readAt();
// nullopt for anything else (a pipe, a device).
std::optional<std::uint64_t> sizeForReadsAt(FileHandle file);

// Reads exactly buffer.size() bytes from offset, on any thread; false when it cannot, whyNot left
// empty when the file ended before them. Where readSome() goes on from stays as it was.
bool readAt(FileHandle file, std::uint64_t offset, std::span<char> buffer, std::u16string& whyNot);

// The size of the file now; nullopt when it cannot be told.
std::optional<std::uint64_t> currentSize(FileHandle file);

// A file's size and the time it was last written, as the system keeps them: what tells cheaply,
// at each read, that a file was written to since it was opened.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0; // in the system's own units
};
std::optional<FileStamp> fileStamp(FileHandle file);

// Bytes to read of a regular file at a time, at most, where each byte is looked at about once (a
// search for the phrase): small enough that the buffer stays in the processor's cache, large
// enough that what each read costs beside its copy is little.
std::size_t searchReadBytes();

// Whether two paths name one file, by identity rather than by spelling (device and inode; volume
// and file index on Windows), so that "./log.txt", a hard link and a symbolic link all count.
// False when either cannot be looked at, as one that does not exist yet.
bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second);

// A file written whole or not at all: a temporary file beside the chosen one, renamed over it once
// complete, so that a failure or a signal part way leaves the old file as it was; or, for what
// cannot be replaced that way (a FIFO, a device), the chosen file itself, written in place.
struct Replacement {
    FileHandle file = kNoFile;
    std::filesystem::path target; // the file to replace, with a symbolic link followed
    std::filesystem::path temporary; // empty when written in place
};

// Opens a replacement for path, held exclusively where the platform can. A FIFO that nobody reads
// is refused rather than waited for.
std::optional<Replacement> beginReplacing(const std::filesystem::path& path, std::u16string& whyNot);

// Writes all of bytes; false when fewer were stored.
bool writeAll(FileHandle file, std::string_view bytes, std::u16string& whyNot);

// Sends the replacement to the disk, closes it and puts it in place of its target. False when any
// of that fails, the temporary file then left for abandonReplacing().
bool finishReplacing(Replacement& replacement, std::u16string& whyNot);

// Closes a replacement that was not finished and removes its temporary file.
void abandonReplacing(Replacement& replacement);

// From now on, a process ended by a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1,
// SIGUSR2; on Windows, Ctrl+C or the console closing) first removes the temporary files of the
// replacements under way, and a limit on file sizes fails the write (SIGXFSZ ignored) instead of
// ending the process. Handlers for the whole process, so the front end's choice.
void removeReplacementsOnSignals();

} // namespace tally::platform
