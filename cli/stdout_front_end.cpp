/*
 * Collects echo lines as UTF-8 in a buffer and writes them to the echo stream in blocks. Each
 * append may trigger a flush, and so does the request for the report path. A broken pipe clears
 * the stream pointer, after which echoing does nothing and the run goes on; another write error
 * throws through failEcho().
 */
#include "stdout_front_end.h"

#include "console.h"

#include "tally/error.h"
#include "tally/text.h"

#include <cerrno>

namespace {

constexpr std::size_t kFlushAt = 1 << 16;

} // namespace

StdoutFrontEnd::StdoutFrontEnd(std::vector<std::filesystem::path> logs, std::vector<std::u16string> logNames,
    std::filesystem::path report, std::optional<std::filesystem::path> detail, std::FILE* echo)
    : m_logs(std::move(logs))
    , m_logNames(std::move(logNames))
    , m_report(std::move(report))
    , m_detail(std::move(detail))
    , m_echo(echo)
    , m_echoToStderr(echo == stderr)
{
}

// The result is dropped here, as a destructor must not throw.
StdoutFrontEnd::~StdoutFrontEnd() { flush(); }

bool StdoutFrontEnd::wantsDetail() const { return m_detail || tally::isWorkbookReport(m_report); }

std::optional<std::filesystem::path> StdoutFrontEnd::chooseReportFile()
{
    // The echo lines are complete once the report is asked for; make them visible first.
    if (!flush()) {
        failEcho();
    }
    // Set only after the flush, so that an echo failure is not taken for one of the report.
    m_reportAsked = true;
    return m_report;
}

void StdoutFrontEnd::appendEchoLine(std::u16string_view line)
{
    if (m_echo == nullptr) {
        return;
    }
    tally::appendUtf8(m_buffer, line);
    m_buffer.push_back('\n');
    if (m_buffer.size() >= kFlushAt && !flush()) {
        failEcho();
    }
}

void StdoutFrontEnd::appendUtf8EchoLines(std::string_view lines)
{
    if (m_echo == nullptr) {
        return;
    }
    // Buffered lines go out first to keep the order. If that flush meets a broken pipe, write()
    // sees the null stream and succeeds.
    if (lines.size() >= kFlushAt) {
        // A block's worth: written as it stands rather than copied into the buffer first.
        if (!flush() || !write(lines)) {
            failEcho();
        }
        return;
    }
    m_buffer += lines;
    if (m_buffer.size() >= kFlushAt && !flush()) {
        failEcho();
    }
}

bool StdoutFrontEnd::flush()
{
    if (m_echo == nullptr) {
        return true;
    }
    // The buffer is emptied before writing, so a failed block is not tried again by a later flush,
    // such as the destructor's.
    const std::string pending = std::move(m_buffer);
    m_buffer.clear();
    if (!write(pending)) {
        return false;
    }
    // Checked again because write() may just have cleared the stream.
    if (m_echo != nullptr && std::fflush(m_echo) != 0) {
        if (errno != EPIPE) {
            return false;
        }
        m_echo = nullptr;
    }
    return true;
}

bool StdoutFrontEnd::write(std::string_view bytes)
{
    if (m_echo == nullptr || bytes.empty()) {
        return true;
    }
    // Cleared so that an EPIPE left from an earlier call is not taken for this write's.
    errno = 0;
    if (console::writeLines(m_echo, bytes)) {
        return true;
    }
    if (errno != EPIPE) {
        return false;
    }
    // The reader is gone (| head, say): the echo stops, the report is still written.
    m_echo = nullptr;
    m_buffer.clear();
    return true;
}

void StdoutFrontEnd::failEcho()
{
    // The flag outlives the throw and lets the caller tell an echo error from others.
    m_echoFailed = true;
    m_buffer.clear();
    throw tally::Error(tally::fromUtf8(echoFailureMessage()));
}

std::string StdoutFrontEnd::echoFailureMessage() const
{
    return std::string("Cannot write to standard ") + (m_echoToStderr ? "error" : "output");
}
