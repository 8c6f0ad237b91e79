#pragma once

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace tally::detail {

// Threads that are joined when the group goes, also when an exception leaves the scope that
// started them: a std::thread destroyed while still joinable ends the whole process.
class ThreadGroup {
public:
    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;
    ~ThreadGroup() { joinAll(); }

    // Starts a thread running function(args...). The function must not throw.
    template <class Function, class... Args> void start(Function&& function, Args&&... args)
    {
        m_threads.emplace_back(std::forward<Function>(function), std::forward<Args>(args)...);
    }

    std::size_t size() const { return m_threads.size(); }

    void joinAll()
    {
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        m_threads.clear();
    }

private:
    std::vector<std::thread> m_threads;
};

// Threads worth starting for work that splits well: one per core, a few at most, as more only
// adds blocks in memory.
inline unsigned usefulThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

} // namespace tally::detail
