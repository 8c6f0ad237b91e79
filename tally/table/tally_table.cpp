#include "tally/table/tally_table.h"

#include "tally/base/error.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace tally {

namespace {

// What a spreadsheet takes for the start of a formula: "=", "+", "-" or "@", and a tab or a CR,
// which some read past to a formula behind them.
constexpr std::string_view kFormulaSigns = "=+-@\t\r";

bool isFormulaSign(char16_t c)
{
    return c < 0x80 && kFormulaSigns.find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether a spreadsheet would take a field for a formula: by its text, and by the bytes it becomes
// in the report. A code page's conversion may make another character a sign (Windows' best fit
// makes "＝" "=" in code page 1252), or leave a character out (ICU's own substitution leaves out
// those that are ignorable, such as U+200B): what is written decides.
class FormulaGuard {
public:
    explicit FormulaGuard(const ReportEncoder& encoder)
        : m_encoder(encoder)
    {
    }

    bool needed(std::u16string_view field)
    {
        if (field.empty()) {
            return false;
        }
        if (isFormulaSign(field.front())) {
            return true;
        }
        if (!m_encoder) {
            return false;
        }
        // What the first character becomes, worked out once for each: a report has a field per
        // name, and names begin with few different characters.
        const std::size_t first = firstCharacterLength(field);
        const char32_t key = first == 2 ? (char32_t(field[0]) << 16 | field[1]) : field[0];
        auto [start, added] = m_starts.try_emplace(key, Start::Nothing);
        if (added) {
            start->second = startOf(m_encoder(field.substr(0, first)));
        }
        if (start->second != Start::Nothing) {
            return start->second == Start::Sign;
        }
        // The first character becomes nothing: what follows it decides, looked at in ever longer
        // stretches so that a field of many such characters still takes time in proportion.
        for (std::size_t length = first * 2;; length *= 2) {
            length = std::min(length, field.size());
            if (length < field.size() && isLowSurrogate(field[length]) && isHighSurrogate(field[length - 1])) {
                ++length;
            }
            const Start begins = startOf(m_encoder(field.substr(0, length)));
            if (begins != Start::Nothing || length == field.size()) {
                return begins == Start::Sign;
            }
        }
    }

private:
    enum class Start { Nothing, Sign, Other };

    static bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    static bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

    static std::size_t firstCharacterLength(std::u16string_view field)
    {
        return field.size() > 1 && isHighSurrogate(field[0]) && isLowSurrogate(field[1]) ? 2 : 1;
    }

    static Start startOf(const std::string& bytes)
    {
        if (bytes.empty()) {
            return Start::Nothing;
        }
        return kFormulaSigns.find(bytes.front()) != std::string_view::npos ? Start::Sign : Start::Other;
    }

    const ReportEncoder& m_encoder;
    std::unordered_map<char32_t, Start> m_starts;
};

void appendField(std::u16string& line, std::u16string_view field, ReportFields fields, FormulaGuard& formulas)
{
    const bool guard = fields == ReportFields::Guarded && formulas.needed(field);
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

std::vector<std::size_t> TallyTable::placeNames(std::size_t firstRow, const std::vector<std::u16string>& names)
{
    const std::vector<std::u16string>& old = m_names.entries();
    FoldedList placed;
    for (std::size_t row = 0; row < firstRow; ++row) {
        placed.findOrAdd(old[row]);
    }
    for (const std::u16string& name : names) {
        placed.findOrAdd(name);
    }
    std::vector<std::size_t> newRows(old.size());
    for (std::size_t row = 0; row < old.size(); ++row) {
        newRows[row] = row < firstRow ? row : placed.findOrAdd(old[row]);
    }
    detail::CellTotals cells;
    m_cells.forEach([&](std::uint64_t cellKey, std::int64_t total) {
        cells.add(key(newRows[cellKey >> 32], cellKey & 0xFFFFFFFFu), total);
    });
    std::vector<std::int64_t> rowTotals(placed.entries().size(), 0);
    for (std::size_t row = 0; row < m_rowTotals.size(); ++row) {
        rowTotals[newRows[row]] = m_rowTotals[row];
    }
    m_names = std::move(placed);
    m_cells = std::move(cells);
    m_rowTotals = std::move(rowTotals);
    return newRows;
}

std::int64_t TallyTable::cell(std::size_t row, std::size_t column) const { return m_cells.get(key(row, column)); }

void forEachReportLine(const TallyTable& table, ReportFields fields, const ReportEncoder& encoder,
    const std::function<void(std::u16string& line)>& handLine)
{
    FormulaGuard formulas(encoder);
    // One line is built at a time and handed on, so that a report of many names and items never
    // stands whole in memory. Its room is made up front, with some to spare for quotes and the
    // line end, rather than doubled as it grows: a name or item may be megabytes long.
    constexpr std::size_t kSpareUnits = 64;
    std::size_t headerUnits = kSpareUnits;
    for (const std::u16string& item : table.items()) {
        headerUnits += item.size() + 1;
    }
    std::u16string line;
    line.reserve(headerUnits);
    line = u"NICK,";
    for (const std::u16string& item : table.items()) {
        appendField(line, item, fields, formulas);
    }
    line += u"SUM,";
    handLine(line);

    // The credited cells of the rows reported, gathered by row in one pass over the cells: most
    // cells of a report of many names and items were never credited, and looking each of them up
    // would take most of the time a report takes.
    const std::size_t rows = table.names().size();
    std::vector<std::size_t> rowStart(rows + 1, 0);
    table.forEachCell([&](std::size_t row, std::size_t, std::int64_t) {
        if (table.rowTotal(row) > 0) {
            ++rowStart[row + 1];
        }
    });
    for (std::size_t row = 0; row < rows; ++row) {
        rowStart[row + 1] += rowStart[row];
    }
    std::vector<std::pair<std::size_t, std::int64_t>> credited(rowStart[rows]);
    std::vector<std::size_t> filled(rowStart.begin(), rowStart.end() - 1);
    table.forEachCell([&](std::size_t row, std::size_t column, std::int64_t total) {
        if (table.rowTotal(row) > 0) {
            credited[filled[row]++] = { column, total };
        }
    });

    std::vector<std::int64_t> cells(table.items().size(), 0);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::int64_t sum = table.rowTotal(row);
        if (sum <= 0) {
            continue;
        }
        for (std::size_t k = rowStart[row]; k < rowStart[row + 1]; ++k) {
            cells[credited[k].first] = credited[k].second;
        }
        line.clear();
        const std::u16string& name = table.names()[row];
        if (name.size() > line.capacity()) {
            // Each number takes at most 20 digits and a sign, and a comma.
            line.reserve(name.size() + 22 * (cells.size() + 1) + kSpareUnits);
        }
        appendField(line, name, fields, formulas);
        for (const std::int64_t value : cells) {
            appendNumber(line, value);
        }
        appendNumber(line, sum);
        handLine(line);
        for (std::size_t k = rowStart[row]; k < rowStart[row + 1]; ++k) {
            cells[credited[k].first] = 0;
        }
    }
}

} // namespace tally
