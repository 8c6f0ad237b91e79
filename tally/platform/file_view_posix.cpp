// Views of files with mmap, guarded against SIGBUS.

#include "tally/io/file_view.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace tally {

namespace {

// The mappings in use, for the SIGBUS handler to find the one a fault hit. The handler may run
// at any moment on any thread, so it reads nothing but these atomics.
struct GuardSlot {
    std::atomic<bool> taken {false};
    std::atomic<std::uintptr_t> begin {0};
    std::atomic<std::uintptr_t> end {0};
    std::atomic<bool> lost {false};
};

// A few runs at a time, of a few workers each, map a range apiece.
std::array<GuardSlot, 64> guardSlots;
std::size_t pageSize = 4096;
struct sigaction previousAction {};

void onSigbus(int signal, siginfo_t* info, void* context)
{
    // A mapped file that no longer reaches a page faults with BUS_ADRERR; a signal sent by a
    // process has no address to go by.
    const auto address = info->si_code == BUS_ADRERR ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    for (GuardSlot& slot : guardSlots) {
        if (address >= slot.begin.load(std::memory_order_acquire) && address < slot.end.load(std::memory_order_acquire)) {
            // The file no longer reaches this page: put a page of zeros in its place, and the
            // read that faulted goes on.
            void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
            if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
                slot.lost.store(true, std::memory_order_release);
                return;
            }
        }
    }
    // Not ours: whatever handled SIGBUS before handles it.
    if (previousAction.sa_flags & SA_SIGINFO) {
        previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler == SIG_IGN && info->si_code <= 0) {
        // Sent by a process, and ignored as before.
    } else if (previousAction.sa_handler == SIG_DFL || previousAction.sa_handler == SIG_IGN) {
        // Its default course: the signal stays pending until the handler returns.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    } else {
        previousAction.sa_handler(signal);
    }
}

bool installGuard()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onSigbus;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        installed = ::sigaction(SIGBUS, &action, &previousAction) == 0;
    });
    return installed;
}

int takeGuardSlot(std::uintptr_t begin, std::uintptr_t end)
{
    for (std::size_t k = 0; k < guardSlots.size(); ++k) {
        GuardSlot& slot = guardSlots[k];
        if (!slot.taken.exchange(true, std::memory_order_acquire)) {
            slot.lost.store(false, std::memory_order_relaxed);
            slot.begin.store(begin, std::memory_order_release);
            slot.end.store(end, std::memory_order_release);
            return static_cast<int>(k);
        }
    }
    return -1;
}

void releaseGuardSlot(int k)
{
    GuardSlot& slot = guardSlots[static_cast<std::size_t>(k)];
    slot.end.store(0, std::memory_order_release);
    slot.begin.store(0, std::memory_order_release);
    slot.taken.store(false, std::memory_order_release);
}

} // namespace

std::optional<FileView> FileView::map(platform::FileHandle file, std::uint64_t offset, std::size_t length)
{
    if (length == 0 || !installGuard()) {
        return std::nullopt;
    }
    const std::uint64_t mapFrom = offset - offset % pageSize;
    const std::size_t mappingLength = length + static_cast<std::size_t>(offset - mapFrom);
    int flags = MAP_SHARED;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE; // one call sets up all the pages, rather than a fault every few
#endif
    void* mapping = ::mmap(nullptr, mappingLength, PROT_READ, flags, static_cast<int>(file), static_cast<off_t>(mapFrom));
    if (mapping == MAP_FAILED) {
        return std::nullopt;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(mapping);
    const int guard = takeGuardSlot(begin, begin + mappingLength);
    if (guard < 0) {
        ::munmap(mapping, mappingLength);
        return std::nullopt;
    }
    FileView view;
    view.m_mapping = mapping;
    view.m_mappingLength = mappingLength;
    view.m_data = static_cast<const char*>(mapping) + (offset - mapFrom);
    view.m_size = length;
    view.m_guard = guard;
    return view;
}

bool FileView::lostPages() const
{
    return m_guard >= 0 && guardSlots[static_cast<std::size_t>(m_guard)].lost.load(std::memory_order_acquire);
}

void FileView::release()
{
    if (m_mapping) {
        // Nothing reads the view any more. The slot goes first, so that it never names pages
        // that a new mapping may get.
        releaseGuardSlot(m_guard);
        ::munmap(m_mapping, m_mappingLength);
        m_mapping = nullptr;
        m_guard = -1;
    }
}

} // namespace tally
