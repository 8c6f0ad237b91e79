// Files through POSIX descriptors.

#include "tally/platform/files.h"

#include "tally/text.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tally::platform {

namespace {

std::u16string errorText(int errorNumber)
{
    std::u16string text = fromUtf8(std::strerror(errorNumber));
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.')) {
        text.pop_back();
    }
    return text;
}

int fd(FileHandle file)
{
    return static_cast<int>(file);
}

} // namespace

FileHandle openForReading(const std::filesystem::path& path, std::u16string& whyNot)
{
    // Non-blocking, so a FIFO without a writer cannot hang the open; reads block again below.
    // POSIX has no way to refuse writers, so a log being written is read as far as it goes.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        whyNot = errorText(errno);
        return kNoFile;
    }
    struct stat info {};
    if (::fstat(file, &info) != 0 || S_ISDIR(info.st_mode)) {
        whyNot = errorText(S_ISDIR(info.st_mode) ? EISDIR : errno);
        ::close(file);
        return kNoFile;
    }
    ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
    return file;
}

void closeFile(FileHandle file)
{
    ::close(fd(file));
}

std::optional<std::size_t> readSome(FileHandle file, std::span<char> buffer, std::u16string& whyNot)
{
    for (;;) {
        const ssize_t got = ::read(fd(file), buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            whyNot = errorText(errno);
            return std::nullopt;
        }
    }
}

std::optional<std::uint64_t> sizeForReadsAt(FileHandle file)
{
    struct stat info {};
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
        if (got <= 0) {
            // Shorter than it was when the tally began: what it held is no longer there to read.
            whyNot = errorText(got < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::uint64_t> currentSize(FileHandle file)
{
    struct stat info {};
    if (::fstat(fd(file), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::u16string shortReadText()
{
    return errorText(EIO);
}

FileHandle createForWriting(const std::filesystem::path& path, std::u16string& whyNot)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) {
        whyNot = errorText(errno);
        return kNoFile;
    }
    return file;
}

bool writeAll(FileHandle file, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd(file), bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool closeWritten(FileHandle file)
{
    return ::close(fd(file)) == 0;
}

} // namespace tally::platform
