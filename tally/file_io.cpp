/*
 * Reads input files and writes whole output files through file descriptors, over two sets of small
 * wrappers, one for Windows and one for POSIX. An InputFile opens in its constructor, owns the
 * descriptor until its destructor, and gives bytes as a stream through read() or by position
 * through readAt() and mapAt(). sizeForReadsAt() tells beforehand whether readAt() can be used,
 * and checkView() belongs after the bytes of a view have been used. Failures to open, read or
 * write are thrown as Error.
 */
#include "tally/file_io.h"

#include "tally/error.h"
#include "tally/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <unistd.h>
#endif

namespace tally {

namespace {

#ifdef _WIN32
// Reading shares the file with other readers only, so a log still being written is refused.
int openForReading(const std::filesystem::path& path)
{
    int fd = -1;
    _wsopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, 0);
    return fd;
}
int openForWriting(const std::filesystem::path& path)
{
    int fd = -1;
    _wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
    return fd;
}
long long readSome(int fd, char* data, std::size_t size)
{
    // _read takes an unsigned count and returns an int, so one call is capped at 2^30 bytes, which
    // fits both. A larger request comes back short.
    return _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
long long writeSome(int fd, const char* data, std::size_t size)
{
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int closeFile(int fd) { return _close(fd); }
#else
int openForReading(const std::filesystem::path& path)
{
    // Non-blocking, so a FIFO without a writer cannot hang the open; reads block again below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fd;
    }
    struct stat info {};
    // POSIX lets a directory be opened for reading, so it is turned down here and not at the first
    // read. The error is taken before close(), which may overwrite errno.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
int openForWriting(const std::filesystem::path& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
long long readSome(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }
long long writeSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int closeFile(int fd) { return ::close(fd); }
#endif

} // namespace

std::u16string systemErrorText(int errorNumber)
{
    std::u16string text = fromUtf8(std::strerror(errorNumber));
    // Strips trailing spaces, line breaks and full stops in whatever order they come: "Access
    // denied.\r\n" becomes "Access denied".
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.')) {
        text.pop_back();
    }
    return text;
}

std::u16string fullPathText(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return pathText(error ? path : full);
}

InputFile::InputFile(const std::filesystem::path& path)
    : m_path(path)
    , m_fd(openForReading(path))
{
    if (m_fd < 0) {
        // errno is copied first, because building the message makes calls that may change it. The
        // throw skips the destructor, which is fine as there is no descriptor to close.
        const int error = errno;
        throw Error(format(u"Cannot open file \"%s\". %s", {fullPathText(path), systemErrorText(error)}));
    }
}

InputFile::~InputFile()
{
    closeFile(m_fd);
}

std::size_t InputFile::read(std::span<char> buffer)
{
    for (;;) {
        const long long got = readSome(m_fd, buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        // EINTR means a signal arrived before any byte was read, so the loop just tries again.
        if (errno != EINTR) {
            const int error = errno;
            throw readError(error);
        }
    }
}

std::optional<std::uint64_t> InputFile::sizeForReadsAt() const
{
#ifdef _WIN32
    return std::nullopt;
#else
    struct stat info {};
    // Only for a regular file does st_size say where the bytes end; a pipe or a device has to be
    // streamed with read().
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
#endif
}

void InputFile::readAt(std::uint64_t offset, std::span<char> buffer) const
{
#ifdef _WIN32
    (void)offset;
    (void)buffer;
    throw readError(ENOSYS);
#else
    std::size_t done = 0;
    while (done < buffer.size()) {
        // pread leaves the descriptor's own position alone, so this does not disturb read(). It
        // may return less than asked: if 60 of 100 bytes arrive, the next turn asks for 40 at
        // offset + 60.
        const ssize_t got = ::pread(m_fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Shorter than it was when the tally began: what it held is no longer there to read.
            const int error = got < 0 ? errno : EIO;
            throw readError(error);
        }
        done += static_cast<std::size_t>(got);
    }
#endif
}

Error InputFile::readError(int errorNumber) const
{
    return Error(format(u"Cannot read file \"%s\". %s", {fullPathText(m_path), systemErrorText(errorNumber)}));
}

std::optional<FileView> InputFile::mapAt(std::uint64_t offset, std::size_t length) const
{
    return FileView::map(m_fd, offset, length);
}

void InputFile::checkView(const FileView& view, std::uint64_t end) const
{
#ifndef _WIN32
    // A view reads zeros where the file no longer reaches, part of its last page included.
    struct stat info {};
    // Both tests are needed. With 4096-byte pages, a file cut from 5000 to 4500 bytes still has
    // its second page, so no page is lost, but the size is now below an end of 5000.
    if (view.lostPages() || ::fstat(m_fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) < end) {
        throw readError(EIO);
    }
#else
    (void)view;
    (void)end;
#endif
}

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes)
{
    const int fd = openForWriting(path);
    if (fd < 0) {
        const int error = errno;
        throw Error(format(u"Cannot create file \"%s\". %s", {fullPathText(path), systemErrorText(error)}));
    }
    std::size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
        const long long put = writeSome(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing counts as a failure too, since trying again might never end.
        // The loop is left without throwing, so that the descriptor is closed first.
        if (put <= 0) {
            failed = true;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    // A failed close can mean the data never reached the disk (network file systems report late).
    if (closeFile(fd) != 0) {
        failed = true;
    }
    if (failed) {
        throw Error(u"Stream write error");
    }
}

} // namespace tally
