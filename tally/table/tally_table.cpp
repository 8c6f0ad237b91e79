#include "tally/table/tally_table.h"

#include "tally/error.h"

#include <charconv>
#include <iterator>

namespace tally {

namespace {

// Whether a spreadsheet would take a field for a formula: one that begins with "=", "+", "-" or
// "@", and one that begins with a tab or a CR, which some read past to a formula behind them.
bool looksLikeFormula(std::u16string_view field)
{
    return !field.empty() && std::u16string_view(u"=+-@\t\r").find(field.front()) != std::u16string_view::npos;
}

void appendField(std::u16string& line, std::u16string_view field, ReportFields fields)
{
    const bool guard = fields == ReportFields::Guarded && looksLikeFormula(field);
    // Names come from chat and may hold commas; unquoted, they would shift every column after them.
    if (!guard && field.find_first_of(u",\"\r\n") == std::u16string_view::npos) {
        line += field;
    } else {
        line += u'"';
        if (guard) {
            line += u'\'';
        }
        for (const char16_t c : field) {
            if (c == u'"') {
                line += u'"';
            }
            line += c;
        }
        line += u'"';
    }
    line += u',';
}

void appendNumber(std::u16string& line, std::int64_t value)
{
    // A report has a number for every name and item: no string of its own for each.
    char digits[24];
    const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    line.append(static_cast<const char*>(digits), end);
    line += u',';
}

} // namespace

void TallyTable::credit(std::size_t row, std::size_t column, std::int64_t amount)
{
    if (row > UINT32_MAX || column > UINT32_MAX) {
        throw Error(u"Too many names or items");
    }
    m_cells.add(key(row, column), amount);
    if (row >= m_rowTotals.size()) {
        m_rowTotals.resize(row + 1);
    }
    m_rowTotals[row] += amount;
}

std::int64_t TallyTable::cell(std::size_t row, std::size_t column) const
{
    return m_cells.get(key(row, column));
}

void forEachReportLine(
    const TallyTable& table, ReportFields fields, const std::function<void(std::u16string_view line)>& handLine)
{
    // One line is built at a time and handed on, so that a report of many names and items never
    // stands whole in memory.
    std::u16string line = u"NICK,";
    for (const std::u16string& item : table.items()) {
        appendField(line, item, fields);
    }
    line += u"SUM,";
    handLine(line);

    const std::size_t columns = table.items().size();
    for (std::size_t row = 0; row < table.names().size(); ++row) {
        const std::int64_t sum = table.rowTotal(row);
        if (sum <= 0) {
            continue;
        }
        line.clear();
        appendField(line, table.names()[row], fields);
        for (std::size_t column = 0; column < columns; ++column) {
            appendNumber(line, table.cell(row, column));
        }
        appendNumber(line, sum);
        handLine(line);
    }
}

std::vector<std::u16string> buildReportLines(const TallyTable& table, ReportFields fields)
{
    std::vector<std::u16string> lines;
    forEachReportLine(table, fields, [&](std::u16string_view line) { lines.emplace_back(line); });
    return lines;
}

} // namespace tally
