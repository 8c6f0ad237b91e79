// Standard input and output as files on POSIX systems: /dev/stdin, which the core reads as
// descriptor 0 itself, and a pipe named under /dev/fd.

#include "standard_streams.h"

#include "tally/error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

std::filesystem::path standardInputPath() { return "/dev/stdin"; }

namespace {

// stat() of a path, fstat() of a standard stream for "-".
bool identify(const std::string& path, int standardStream, struct stat& info)
{
    return path == "-" ? ::fstat(standardStream, &info) == 0 : ::stat(path.c_str(), &info) == 0;
}

} // namespace

bool isSameFile(const std::string& log, const std::string& report)
{
    struct stat logInfo { };
    struct stat reportInfo { };
    if (!identify(log, STDIN_FILENO, logInfo) || !identify(report, STDOUT_FILENO, reportInfo)) {
        return false;
    }
    return logInfo.st_dev == reportInfo.st_dev && logInfo.st_ino == reportInfo.st_ino;
}

struct StdoutRelay::Pipe {
    void relay();

    int readEnd = -1;
    int writeEnd = -1;
    int error = 0; // errno of the first failed write to standard output
    std::thread thread;
};

StdoutRelay::StdoutRelay()
    : m_pipe(std::make_unique<Pipe>())
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw tally::Error(u"Cannot write to standard output");
    }
    m_pipe->readEnd = ends[0];
    m_pipe->writeEnd = ends[1];
    m_pipe->thread = std::thread([pipe = m_pipe.get()] { pipe->relay(); });
}

StdoutRelay::~StdoutRelay() { finish(); }

std::filesystem::path StdoutRelay::path() const { return "/dev/fd/" + std::to_string(m_pipe->writeEnd); }

bool StdoutRelay::finish()
{
    if (m_pipe->writeEnd >= 0) {
        ::close(m_pipe->writeEnd);
        m_pipe->writeEnd = -1;
    }
    if (m_pipe->thread.joinable()) {
        m_pipe->thread.join();
    }
    if (m_pipe->readEnd >= 0) {
        ::close(m_pipe->readEnd);
        m_pipe->readEnd = -1;
    }
    return m_pipe->error == 0;
}

void StdoutRelay::Pipe::relay()
{
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(readEnd, block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        // After a failure the rest is read and dropped, so the writer is never left waiting.
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(STDOUT_FILENO, block + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                error = put < 0 ? errno : EIO;
                break;
            }
            done += put;
        }
    }
}
