#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace tally {

// The one error type of a run: it carries the message the user sees, and the log line it
// happened on when there is one. Front ends show message(); what() is the same text in UTF-8.
class Error : public std::runtime_error {
public:
    explicit Error(std::u16string message);

    const std::u16string& message() const noexcept { return m_message; }

    // 1-based number of the log line being handled when the error happened.
    std::optional<std::uint64_t> line() const noexcept { return m_line; }
    void setLine(std::uint64_t line) noexcept { m_line = line; }

    // The log it happened in, set when it happened while a log was read; the line counts within it.
    const std::optional<std::filesystem::path>& log() const noexcept { return m_log; }
    void setLog(std::filesystem::path log) { m_log = std::move(log); }

private:
    std::u16string m_message;
    std::optional<std::uint64_t> m_line;
    std::optional<std::filesystem::path> m_log;
};

} // namespace tally
