// Reports written whole or not at all through POSIX descriptors: a temporary file beside the
// report, sent to the disk and renamed over it, and removed when a signal ends the process first.

#include "tally/platform/files.h"

#include "tally/platform/system_text_posix.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tally::platform {

namespace {

int fd(FileHandle file) { return static_cast<int>(file); }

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
        whyNot = systemErrorText(EISDIR);
        return std::nullopt;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A FIFO or a device cannot be swapped for another file: it is written in place. Opened
        // without waiting, so that a FIFO nobody reads fails (ENXIO) instead of hanging the run.
        const int file = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) {
            whyNot = systemErrorText(errno);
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
        whyNot = systemErrorText(errno);
        return std::nullopt;
    }
    const int file = createTemporary(replacement.target, replacement.temporary);
    if (file < 0) {
        whyNot = systemErrorText(errno);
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
            whyNot = systemErrorText(put < 0 ? errno : EIO);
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
            whyNot = systemErrorText(errno);
            return false;
        }
        return true;
    }
    // On the disk before it takes the old report's place: a crash then leaves one or the other,
    // whole.
    if (::fsync(file) != 0) {
        whyNot = systemErrorText(errno);
        ::close(file);
        return false;
    }
    if (::close(file) != 0 || ::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) {
        whyNot = systemErrorText(errno);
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
