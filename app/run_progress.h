#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace window_rules {

// How far a run has come, for a window to show. The run's thread tells it block by block; the
// window's thread reads it when it draws (on a timer), without a lock and without waiting. Each
// log of a run weighs the same: the third of four logs, half read, is 5/8 of the way.
class RunProgress {
public:
    // Steps from the start of a run to its end.
    static constexpr std::uint32_t kSteps = 10000;

    // On the run's thread: a new run, nothing read yet.
    void start();
    // On the run's thread: the log index of count is read next.
    void readingLog(std::size_t index, std::size_t count);
    // On the run's thread: bytes of the current log read so far, of its size (0 when unknown).
    void logProgress(std::uint64_t bytesRead, std::uint64_t logBytes);

    // On any thread: steps done of kSteps, never fewer than before within a run; nullopt while a
    // log of unknown size is read, when only "under way" can be shown.
    std::optional<std::uint32_t> steps() const;

private:
    static constexpr std::uint32_t kUnknown = UINT32_MAX;

    std::size_t m_index = 0; // the run's thread only
    std::size_t m_count = 1;
    std::atomic<std::uint32_t> m_steps = 0;
};

} // namespace window_rules
