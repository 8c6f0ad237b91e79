#include "tally/tally_run.h"

#include "tally/donation_line.h"
#include "tally/error.h"
#include "tally/log_reader.h"
#include "tally/report_file.h"

namespace tally {

LineTally::LineTally(TallyTable& table, const EchoHandler& echo)
    : m_table(table)
    , m_echo(echo)
{
}

void LineTally::handleLine(std::u16string_view line)
{
    const BracketStep bracket = bracketStep(line);
    if (bracket.applied) {
        m_currentName.assign(bracket.name);
        m_currentRow = m_table.findOrAddName(bracket.name);
    }

    const std::optional<std::u16string_view> donation = donationStep(bracket.rest);
    if (!donation) {
        return;
    }
    m_echoLine.assign(m_currentName);
    m_echoLine += u">>";
    m_echoLine += *donation;
    m_echo(m_echoLine);

    const DonationParts parts = splitDonationText(*donation);
    const std::size_t column = m_table.findOrAddItem(parts.itemKey);
    const std::optional<std::int32_t> amount = parseAmount(parts.amountText);
    if (!amount) {
        throw Error(invalidAmountMessage(parts.amountText));
    }
    m_table.credit(currentRow(), column, *amount);
}

std::size_t LineTally::currentRow()
{
    // A donation before any bracketed line belongs to nobody named: it gets a row of its own
    // under the empty name rather than being credited to whoever happens to come first.
    if (!m_currentRow) {
        m_currentRow = m_table.findOrAddName(u"");
    }
    return *m_currentRow;
}

namespace {

template <class ReadLines>
TallyTable tally(const EchoHandler& echo, ReadLines&& readLines)
{
    TallyTable table;
    LineTally lineTally(table, echo);
    readLines([&](std::uint64_t lineNumber, std::u16string_view line) {
        try {
            lineTally.handleLine(line);
        } catch (Error& error) {
            error.setLine(lineNumber);
            throw;
        }
    });
    return table;
}

} // namespace

TallyTable tallyLogFile(const std::filesystem::path& path, const Codepage& codepage, const EchoHandler& echo)
{
    return tally(echo, [&](const LineHandler& onLine) { readLogLines(path, codepage, onLine); });
}

TallyTable tallyLogBytes(std::string_view bytes, const Codepage& codepage, const EchoHandler& echo)
{
    return tally(echo, [&](const LineHandler& onLine) { splitLogBytes(bytes, codepage, onLine); });
}

void runTally(RunFrontEnd& frontEnd, const Codepage& codepage)
{
    const EchoHandler echo = [&frontEnd](std::u16string_view line) { frontEnd.appendEchoLine(line); };
    TallyTable table;
    if (const std::optional<std::filesystem::path> log = frontEnd.chooseLogFile()) {
        table = tallyLogFile(*log, codepage, echo);
    }
    const std::vector<std::u16string> lines = buildReportLines(table);
    if (const std::optional<std::filesystem::path> report = frontEnd.chooseReportFile()) {
        writeReportFile(*report, lines, codepage);
    }
}

} // namespace tally
