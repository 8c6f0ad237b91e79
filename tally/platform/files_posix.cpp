// Files through POSIX descriptors.

#include "tally/platform/files.h"

#include "tally/base/text.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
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

} // namespace

std::u16string noSuchFileText() { return errorText(ENOENT); }

namespace {

int fd(FileHandle file)
{
    return static_cast<int>(file);
}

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
            whyNot = errorText(errno);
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
        whyNot = errorText(errno);
        return kNoFile;
    }
    struct stat info {};
    if (::fstat(file, &info) != 0 || S_ISDIR(info.st_mode)) {
        whyNot = errorText(S_ISDIR(info.st_mode) ? EISDIR : errno);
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
        if (got < 0) {
            whyNot = errorText(errno);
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
    struct stat info {};
    if (::fstat(fd(file), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<FileStamp> fileStamp(FileHandle file)
{
    struct stat info {};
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

namespace {

// The temporary files being written, for a signal handler to remove. A signal ends the whole
// process, so this is the process's own list: fixed slots that the handler reads without locks or
// allocation. A path too long for a slot is simply not removed on a signal.
struct PendingFile {
    std::atomic<bool> used { false };
    char path[4096] {};
};
std::array<PendingFile, 8> g_pending;

PendingFile* remember(const std::filesystem::path& temporary)
{
    const std::string& text = temporary.native();
    if (text.size() >= sizeof(PendingFile::path)) {
        return nullptr;
    }
    for (PendingFile& slot : g_pending) {
        bool expected = false;
        // Claimed first and written after: the handler skips a slot whose path is still empty.
        if (slot.used.compare_exchange_strong(expected, true)) {
            slot.path[0] = '\0';
            std::memcpy(slot.path + 1, text.c_str() + 1, text.size());
            std::atomic_signal_fence(std::memory_order_seq_cst);
            slot.path[0] = text[0];
            return &slot;
        }
    }
    return nullptr;
}

void forget(const std::filesystem::path& temporary)
{
    for (PendingFile& slot : g_pending) {
        if (slot.used.load() && temporary.native() == slot.path) {
            slot.path[0] = '\0';
            slot.used.store(false);
            return;
        }
    }
}

extern "C" void removePendingAndDie(int signalNumber)
{
    for (PendingFile& slot : g_pending) {
        if (slot.used.load() && slot.path[0] != '\0') {
            ::unlink(slot.path);
        }
    }
    // Ended as the signal would have ended it, so the parent sees the same status.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// The file a path names once symbolic links are followed, so that a report saved through a link
// replaces the file it points to, as writing through it did, and not the link. A link that points
// nowhere yet names the file it would create.
std::filesystem::path followLinks(std::filesystem::path path)
{
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)) || error) {
            return path;
        }
        const std::filesystem::path to = std::filesystem::read_symlink(path, error);
        if (error) {
            return path;
        }
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    return path;
}

// A short random name, so that a report whose own name is as long as the file system allows still
// has a temporary file beside it: "." and 7 letters or digits and ".tmp", 12 bytes.
std::string temporaryName()
{
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 7> random {};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        // Without the kernel's randomness the name is still tried until one is free.
        static std::atomic<unsigned> counter { 0 };
        unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761U + counter.fetch_add(1) * 40503U;
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(seed >> 24);
            seed = seed * 1103515245U + 12345U;
        }
    }
    std::string name = ".";
    for (const unsigned char byte : random) {
        name += kLetters[byte % kLetters.size()];
    }
    name += ".tmp";
    return name;
}

// A new file beside target, with a name nobody else uses, created with the permissions a new
// target would have (the umask applies). Its name is given to the signal handler before the file
// is made, so that no moment is left in which a signal would leave it behind.
int createTemporary(const std::filesystem::path& target, std::filesystem::path& temporary)
{
    const std::filesystem::path folder = target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName();
        temporary = folder.empty() ? std::filesystem::path(name) : folder / name;
        remember(temporary);
        const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) {
            return file;
        }
        // Someone else's file, or none: not for the handler to remove.
        const int error = errno;
        forget(temporary);
        errno = error;
        if (error != EEXIST) {
            return -1;
        }
    }
    return -1;
}

} // namespace

std::optional<Replacement> beginReplacing(const std::filesystem::path& path, std::u16string& whyNot)
{
    Replacement replacement;
    struct stat info { };
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        whyNot = errorText(EISDIR);
        return std::nullopt;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A FIFO or a device cannot be swapped for another file: it is written in place. Opened
        // without waiting, so that a FIFO nobody reads fails (ENXIO) instead of hanging the run.
        const int file = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) {
            whyNot = errorText(errno);
            return std::nullopt;
        }
        ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
        replacement.file = file;
        replacement.target = path;
        return replacement;
    }
    replacement.target = followLinks(path);
    // A file the user may not write stays as it is, as writing it in place would have failed.
    if (exists && ::access(replacement.target.c_str(), W_OK) != 0) {
        whyNot = errorText(errno);
        return std::nullopt;
    }
    const int file = createTemporary(replacement.target, replacement.temporary);
    if (file < 0) {
        whyNot = errorText(errno);
        replacement.temporary.clear();
        return std::nullopt;
    }
    if (exists) {
        // The new report takes the old one's owner and permissions; where the owner cannot be
        // given away, it stays the writer's.
        [[maybe_unused]] const int owned = ::fchown(file, info.st_uid, info.st_gid);
        ::fchmod(file, info.st_mode & 07777);
    }
    replacement.file = file;
    return replacement;
}

bool writeAll(FileHandle file, std::string_view bytes, std::u16string& whyNot)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd(file), bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            whyNot = errorText(put < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool finishReplacing(Replacement& replacement, std::u16string& whyNot)
{
    const int file = fd(replacement.file);
    replacement.file = kNoFile;
    if (replacement.temporary.empty()) {
        if (::close(file) != 0) {
            whyNot = errorText(errno);
            return false;
        }
        return true;
    }
    // On the disk before it takes the old report's place: a crash then leaves one or the other,
    // whole.
    if (::fsync(file) != 0) {
        whyNot = errorText(errno);
        ::close(file);
        return false;
    }
    if (::close(file) != 0 || ::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) {
        whyNot = errorText(errno);
        return false;
    }
    forget(replacement.temporary);
    replacement.temporary.clear();
    // The rename itself reaches the disk with its folder.
    const std::filesystem::path folder = replacement.target.parent_path();
    const int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

void abandonReplacing(Replacement& replacement)
{
    if (replacement.file != kNoFile) {
        ::close(fd(replacement.file));
        replacement.file = kNoFile;
    }
    if (!replacement.temporary.empty()) {
        ::unlink(replacement.temporary.c_str());
        forget(replacement.temporary);
        replacement.temporary.clear();
    }
}

void removeReplacementsOnSignals()
{
    struct sigaction action { };
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    // Every signal that ends the process by default and can be caught.
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2 }) {
        struct sigaction old { };
        // A signal the process was told to ignore (nohup) stays ignored.
        if (::sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            ::sigaction(signalNumber, &action, nullptr);
        }
    }
    // A limit on file sizes (ulimit -f) would otherwise end the process part way through the
    // report; ignored, the write fails with EFBIG instead, and the run says so and removes its
    // temporary file.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace tally::platform
