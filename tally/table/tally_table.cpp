#include "tally/table/tally_table.h"

#include "tally/base/error.h"
#include "tally/table/csv_fields.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace tally {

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
    // The rows keep their names' case keys: they are numbered anew, not folded again.
    constexpr std::size_t kUnplaced = SIZE_MAX;
    const std::size_t oldRows = m_names.entries().size();
    std::vector<std::size_t> newRows(oldRows, kUnplaced);
    for (std::size_t row = 0; row < firstRow; ++row) {
        newRows[row] = row;
    }
    std::size_t next = firstRow;
    std::vector<std::pair<std::size_t, const std::u16string*>> spellings; // a row placed, spelt as its name
    for (const std::u16string& name : names) {
        const std::size_t row = m_names.findOrAdd(name);
        if (row == newRows.size()) {
            newRows.push_back(kUnplaced); // a name that matches no row, with a row of its own now
        }
        if (newRows[row] == kUnplaced) {
            newRows[row] = next++;
            spellings.emplace_back(row, &name);
        }
    }
    for (std::size_t row = firstRow; row < newRows.size(); ++row) {
        if (newRows[row] == kUnplaced) {
            newRows[row] = next++;
        }
    }
    m_names.renumber(newRows);
    for (const auto& [row, name] : spellings) {
        m_names.respell(newRows[row], *name);
    }
    detail::CellTotals cells;
    m_cells.forEach([&](std::uint64_t cellKey, std::int64_t total) {
        cells.add(key(newRows[cellKey >> 32], cellKey & 0xFFFFFFFFu), total);
    });
    std::vector<std::int64_t> rowTotals(newRows.size(), 0);
    for (std::size_t row = 0; row < m_rowTotals.size(); ++row) {
        rowTotals[newRows[row]] = m_rowTotals[row];
    }
    m_cells = std::move(cells);
    m_rowTotals = std::move(rowTotals);
    newRows.resize(oldRows);
    return newRows;
}

std::int64_t TallyTable::cell(std::size_t row, std::size_t column) const { return m_cells.get(key(row, column)); }

void forEachReportLine(const TallyTable& table, ReportFields fields, const ReportEncoder& encoder,
    const std::function<void(std::u16string& line)>& handLine)
{
    detail::FormulaGuard formulas(encoder);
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
        detail::appendField(line, item, fields, formulas);
    }
    line += u"SUM,";
    handLine(line);

    std::u16string zeros;
    zeros.reserve(2 * table.items().size());
    for (std::size_t column = 0; column < table.items().size(); ++column) {
        zeros += u"0,";
    }
    forEachReportRow(table, [&](std::size_t row, const std::vector<std::int64_t>& cells, std::int64_t sum) {
        line.clear();
        const std::u16string& name = table.names()[row];
        if (name.size() > line.capacity()) {
            // Each number takes at most 20 digits and a sign, and a comma.
            line.reserve(name.size() + 22 * (cells.size() + 1) + kSpareUnits);
        }
        detail::appendField(line, name, fields, formulas);
        // Most cells of a report of many names and items were never credited: each run of them is
        // copied from a row of "0," cells, not formatted nor appended cell by cell.
        for (std::size_t column = 0; column < cells.size();) {
            std::size_t end = column;
            while (end < cells.size() && cells[end] == 0) {
                ++end;
            }
            line.append(zeros.data(), 2 * (end - column));
            if (end < cells.size()) {
                detail::appendNumber(line, cells[end++]);
            }
            column = end;
        }
        detail::appendNumber(line, sum);
        handLine(line);
    });
}

void forEachReportRow(const TallyTable& table,
    const std::function<void(std::size_t row, const std::vector<std::int64_t>& cells, std::int64_t sum)>& visit)
{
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
        visit(row, cells, sum);
        for (std::size_t k = rowStart[row]; k < rowStart[row + 1]; ++k) {
            cells[credited[k].first] = 0;
        }
    }
}

} // namespace tally
