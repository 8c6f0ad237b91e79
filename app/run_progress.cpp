#include "app/run_progress.h"

#include <algorithm>

namespace window_rules {

void RunProgress::start()
{
    m_index = 0;
    m_count = 1;
    m_steps.store(0, std::memory_order_relaxed);
}

void RunProgress::readingLog(std::size_t index, std::size_t count)
{
    m_index = index;
    m_count = std::max<std::size_t>(count, 1);
    logProgress(0, 1);
}

void RunProgress::logProgress(std::uint64_t bytesRead, std::uint64_t logBytes)
{
    if (logBytes == 0) {
        m_steps.store(kUnknown, std::memory_order_relaxed);
        return;
    }
    // Worked out here, once a block, so that the window reads one number that is never torn
    // between two logs.
    const double ofLog = static_cast<double>(std::min(bytesRead, logBytes)) / static_cast<double>(logBytes);
    const double ofRun = (static_cast<double>(m_index) + ofLog) / static_cast<double>(m_count);
    m_steps.store(static_cast<std::uint32_t>(ofRun * kSteps), std::memory_order_relaxed);
}

std::optional<std::uint32_t> RunProgress::steps() const
{
    const std::uint32_t steps = m_steps.load(std::memory_order_relaxed);
    if (steps == kUnknown) {
        return std::nullopt;
    }
    return steps;
}

} // namespace window_rules
