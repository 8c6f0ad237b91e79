// Logs through POSIX descriptors: opening, reading, sizes and whether two paths name one file.
// Reports written whole or not at all are in replacement_posix.cpp.

#include "tally/platform/files.h"

#include "tally/platform/system_text_posix.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tally::platform {

std::u16string noSuchFileText() { return systemErrorText(ENOENT); }

namespace {

int fd(FileHandle file) { return static_cast<int>(file); }

} // namespace

bool isStandardInput(const std::filesystem::path& path) { return path == "/dev/stdin"; }

namespace {

// A FIFO whose writer has not come yet reads as ended at once, and a log that comes late would be
// taken for an empty one: it is read like a pipe, once its writer has come. Waits until there is
// something to read, or a writer has come and gone without writing.
bool awaitWriter(int file, std::u16string& whyNot)
{
    pollfd waiting { file, POLLIN, 0 };
    while (::poll(&waiting, 1, -1) < 0) {
        if (errno != EINTR) {
            whyNot = systemErrorText(errno);
            return false;
        }
    }
    return true;
}

} // namespace

FileHandle openForReading(const std::filesystem::path& path, std::u16string& whyNot)
{
    // Standard input itself rather than opened anew, which would read a file from its start again
    // (what the shell has passed over, or what a first "-" read) and fails for a socket. A
    // descriptor of its own, so that closing the log leaves standard input open.
    //
    // Anything else without waiting, so that no device can hang the open (a FIFO waits for its
    // writer below); reads block again. POSIX has no way to refuse writers, so a log being written
    // is read as far as it goes.
    const bool standardInput = isStandardInput(path);
    const int file = standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                   : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        whyNot = systemErrorText(errno);
        return kNoFile;
    }
    struct stat info { };
    if (::fstat(file, &info) != 0 || S_ISDIR(info.st_mode)) {
        whyNot = systemErrorText(S_ISDIR(info.st_mode) ? EISDIR : errno);
        ::close(file);
        return kNoFile;
    }
    if (standardInput) {
        // Its flags are shared with whoever else holds it, and stay as they are.
        return file;
    }
    if (S_ISFIFO(info.st_mode) && !awaitWriter(file, whyNot)) {
        ::close(file);
        return kNoFile;
    }
    ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
    return file;
}

void closeFile(FileHandle file) { ::close(fd(file)); }

std::optional<std::size_t> readSome(FileHandle file, std::span<char> buffer, std::u16string& whyNot)
{
    for (;;) {
        const ssize_t got = ::read(fd(file), buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            whyNot = systemErrorText(errno);
            return std::nullopt;
        }
    }
}

std::optional<std::uint64_t> sizeForReadsAt(FileHandle file)
{
    struct stat info { };
    if (::fstat(fd(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool readAt(FileHandle file, std::uint64_t offset, std::span<char> buffer, std::u16string& whyNot)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got
            = ::pread(fd(file), buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            whyNot = systemErrorText(errno);
            return false;
        }
        if (got == 0) {
            whyNot.clear(); // ended before the bytes asked for
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::uint64_t> currentSize(FileHandle file)
{
    struct stat info { };
    if (::fstat(fd(file), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<FileStamp> fileStamp(FileHandle file)
{
    struct stat info { };
    if (::fstat(fd(file), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp { static_cast<std::uint64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

// A pread of 256 KiB did as well as larger ones (chat log, one thread).
std::size_t searchReadBytes() { return 256 << 10; }

bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    struct stat firstInfo { };
    struct stat secondInfo { };
    return ::stat(first.c_str(), &firstInfo) == 0 && ::stat(second.c_str(), &secondInfo) == 0
        && firstInfo.st_dev == secondInfo.st_dev && firstInfo.st_ino == secondInfo.st_ino;
}

} // namespace tally::platform
