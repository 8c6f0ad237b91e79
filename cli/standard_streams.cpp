/*
 * Lets the command line use standard input and output where a file path is expected, and compares
 * two files by device and inode. On POSIX systems a relay owns a pipe: its write end is handed out
 * as a path, and a thread copies what arrives to standard output. Whoever writes to that path must
 * close it before finish() is called, because the thread stops only at end of file. On Windows the
 * "-" forms throw instead.
 */
#include "standard_streams.h"

#include "console.h"

#include "tally/error.h"

#include <system_error>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::filesystem::path standardInputPath()
{
#ifdef _WIN32
    throw tally::Error(u"Standard input as the log (\"-\") needs a POSIX system");
#else
    return "/dev/stdin";
#endif
}

#ifdef _WIN32

bool isSameFile(const std::string& log, const std::string& report)
{
    if (log == "-" || report == "-") {
        return false;
    }
    std::error_code error;
    // A file that does not exist yet sets the error code, which counts as not the same.
    return std::filesystem::equivalent(console::pathFromArgument(log), console::pathFromArgument(report), error)
        && !error;
}

StdoutRelay::StdoutRelay()
{
    throw tally::Error(u"Standard output as the report (\"-o -\") needs a POSIX system");
}
StdoutRelay::~StdoutRelay() = default;
// The constructor above throws, so no object exists on which these could run.
std::filesystem::path StdoutRelay::path() const { return {}; }
bool StdoutRelay::finish() { return false; }
void StdoutRelay::relay() { }

#else

namespace {

// stat() of a path, fstat() of a standard stream for "-".
bool identify(const std::string& path, int standardStream, struct stat& info)
{
    return path == "-" ? ::fstat(standardStream, &info) == 0 : ::stat(path.c_str(), &info) == 0;
}

} // namespace

bool isSameFile(const std::string& log, const std::string& report)
{
    struct stat logInfo {};
    struct stat reportInfo {};
    // A report yet to be created fails stat() and so cannot be the log.
    if (!identify(log, STDIN_FILENO, logInfo) || !identify(report, STDOUT_FILENO, reportInfo)) {
        return false;
    }
    return logInfo.st_dev == reportInfo.st_dev && logInfo.st_ino == reportInfo.st_ino;
}

StdoutRelay::StdoutRelay()
{
    int ends[2];
    // Close-on-exec keeps a child program from inheriting the write end, which would hold off end
    // of file.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw tally::Error(u"Cannot write to standard output");
    }
    m_read = ends[0];
    m_write = ends[1];
    // Started last, since the thread reads m_read at once.
    m_thread = std::thread([this] { relay(); });
}

StdoutRelay::~StdoutRelay()
{
    finish();
}

std::filesystem::path StdoutRelay::path() const
{
    return "/dev/fd/" + std::to_string(m_write);
}

bool StdoutRelay::finish()
{
    // The order matters: closing the write end lets the thread reach end of file, and the read end
    // must stay open until it has been joined. A second call finds nothing left to do and returns
    // the same result.
    if (m_write >= 0) {
        ::close(m_write);
        m_write = -1;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_read >= 0) {
        ::close(m_read);
        m_read = -1;
    }
    return m_error == 0;
}

void StdoutRelay::relay()
{
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(m_read, block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        // After a failure the rest is read and dropped, so the writer is never left waiting.
        for (ssize_t done = 0; done < got && m_error == 0;) {
            // A write may take only part: if 4096 of 65536 bytes go out, the next pass offers the
            // remaining 61440.
            const ssize_t put = ::write(STDOUT_FILENO, block + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                m_error = put < 0 ? errno : EIO;
                break;
            }
            done += put;
        }
    }
}

#endif
