#include "tally/plain/line_tally.h"

#include "tally/base/error.h"
#include "tally/rules/donation_line.h"

namespace tally {

LineTally::LineTally(TallyTable& table, CurrentName& current, const EchoHandler& echo, CreditHandler onCredit)
    : m_table(table)
    , m_current(current)
    , m_echo(echo)
    , m_onCredit(std::move(onCredit))
{
}

void LineTally::handleLine(std::u16string_view line)
{
    const BracketStep bracket = bracketStep(line);
    apply(bracket.applied, bracket.name, donationStep(bracket.rest));
}

void LineTally::handleSteps(LineSteps& steps)
{
    if (steps.applied) {
        // Moved, not copied: a long line's name may be megabytes long.
        m_current.name = std::move(steps.name);
        m_current.row = m_table.findOrAddName(m_current.name);
    }
    apply(false, {}, steps.donation ? std::optional<std::u16string_view>(*steps.donation) : std::nullopt);
}

void LineTally::apply(bool applied, std::u16string_view name, std::optional<std::u16string_view> donation)
{
    if (applied) {
        m_current.name.assign(name);
        m_current.row = m_table.findOrAddName(name);
    }
    if (!donation) {
        return;
    }
    // Room for the whole line at once: grown as it is appended, it would double past a long line's
    // text. Room kept for such a line goes once it is echoed.
    constexpr std::size_t kKeptUnits = 1 << 16;
    m_echoLine.clear();
    m_echoLine.reserve(m_current.name.size() + 2 + donation->size());
    m_echoLine += m_current.name;
    m_echoLine += u">>";
    m_echoLine += *donation;
    m_echo(m_echoLine);
    if (m_echoLine.capacity() > kKeptUnits) {
        m_echoLine = std::u16string();
    }

    const DonationParts parts = splitDonationText(*donation);
    const std::size_t column = m_table.findOrAddItem(parts.itemKey);
    const std::optional<std::int32_t> amount = parseAmount(parts.amountText);
    if (!amount) {
        throw Error(invalidAmountMessage(parts.amountText));
    }
    const std::size_t row = currentRow();
    m_table.credit(row, column, *amount);
    if (m_onCredit) {
        m_onCredit(row, column, *amount);
    }
}

std::size_t LineTally::currentRow()
{
    // A donation before any bracketed line belongs to nobody named: it gets a row of its own
    // under the empty name rather than being credited to whoever happens to come first.
    if (!m_current.row) {
        m_current.row = m_table.findOrAddName(u"");
    }
    return *m_current.row;
}

} // namespace tally
