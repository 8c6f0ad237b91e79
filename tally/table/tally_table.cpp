#include "tally/table/tally_table.h"

#include "tally/error.h"

#include <charconv>
#include <iterator>

namespace tally {

namespace {

void appendField(std::u16string& line, std::u16string_view field)
{
    // Names come from chat and may hold commas; unquoted, they would shift every column after them.
    if (field.find_first_of(u",\"\r\n") == std::u16string_view::npos) {
        line += field;
    } else {
        line += u'"';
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

std::vector<std::u16string> buildReportLines(const TallyTable& table)
{
    std::vector<std::u16string> lines;
    std::u16string header = u"NICK,";
    for (const std::u16string& item : table.items()) {
        appendField(header, item);
    }
    header += u"SUM,";
    lines.push_back(std::move(header));

    const std::size_t columns = table.items().size();
    std::vector<std::int64_t> cells(columns);
    for (std::size_t row = 0; row < table.names().size(); ++row) {
        const std::int64_t sum = table.rowTotal(row);
        if (sum <= 0) {
            continue;
        }
        for (std::size_t column = 0; column < columns; ++column) {
            cells[column] = table.cell(row, column);
        }
        std::u16string line;
        appendField(line, table.names()[row]);
        for (const std::int64_t value : cells) {
            appendNumber(line, value);
        }
        appendNumber(line, sum);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace tally
