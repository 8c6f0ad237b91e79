#pragma once

// Echo lines on their way from a run's worker thread to the window's thread: kept under a lock and
// handed over in batches, in order, so that a long run neither floods the window's message queue
// nor holds its lines back until it ends. Both windows use it; each posts its own message.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace window_rules {

class EchoHandOver {
public:
    // On the worker: keeps a line. True when the window should now be asked to take the lines,
    // once per batch: until it has taken them, more lines join the same batch.
    bool add(std::u16string_view line)
    {
        const std::lock_guard lock(m_mutex);
        m_lines.emplace_back(line);
        m_length += line.size();
        if (m_length < kBatch || m_asked) {
            return false;
        }
        m_asked = true;
        return true;
    }

    // On the window's thread: the lines kept so far, oldest first.
    std::vector<std::u16string> take()
    {
        std::vector<std::u16string> lines;
        const std::lock_guard lock(m_mutex);
        lines.swap(m_lines);
        m_length = 0;
        m_asked = false;
        return lines;
    }

private:
    // Characters gathered before the window is asked to take them.
    static constexpr std::size_t kBatch = 1 << 16;

    std::mutex m_mutex;
    std::vector<std::u16string> m_lines;
    std::size_t m_length = 0;
    bool m_asked = false;
};

} // namespace window_rules
