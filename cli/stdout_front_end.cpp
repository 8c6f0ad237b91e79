#include "stdout_front_end.h"

#include "console.h"

#include "tally/error.h"
#include "tally/text.h"

namespace {

constexpr std::size_t kFlushAt = 1 << 16;

} // namespace

StdoutFrontEnd::StdoutFrontEnd(std::filesystem::path log, std::filesystem::path report, bool quiet)
    : m_log(std::move(log))
    , m_report(std::move(report))
    , m_quiet(quiet)
{
}

StdoutFrontEnd::~StdoutFrontEnd()
{
    flush();
}

std::optional<std::filesystem::path> StdoutFrontEnd::chooseReportFile()
{
    // The echo lines are complete once the report is asked for; make them visible first.
    if (!flush()) {
        throw tally::Error(u"Cannot write to standard output");
    }
    return m_report;
}

void StdoutFrontEnd::appendEchoLine(std::u16string_view line)
{
    if (m_quiet) {
        return;
    }
    tally::appendUtf8(m_buffer, line);
    m_buffer.push_back('\n');
    if (m_buffer.size() >= kFlushAt && !flush()) {
        throw tally::Error(u"Cannot write to standard output");
    }
}

void StdoutFrontEnd::appendUtf8EchoLines(std::string_view lines)
{
    if (m_quiet) {
        return;
    }
    if (lines.size() >= kFlushAt) {
        // A block's worth: written as it stands rather than copied into the buffer first.
        if (!flush() || !console::write(stdout, lines)) {
            throw tally::Error(u"Cannot write to standard output");
        }
        return;
    }
    m_buffer += lines;
    if (m_buffer.size() >= kFlushAt && !flush()) {
        throw tally::Error(u"Cannot write to standard output");
    }
}

bool StdoutFrontEnd::flush()
{
    if (!m_buffer.empty()) {
        const bool complete = console::write(stdout, m_buffer);
        m_buffer.clear();
        if (!complete) {
            return false;
        }
    }
    return std::fflush(stdout) == 0;
}
