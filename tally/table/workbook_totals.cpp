// Sheet "합계": the report's table as typed cells, with a row of each column's total under it.

#include "tally/table/workbook_totals.h"

#include "tally/table/workbook_chart.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tally::detail {

namespace {

// What sheet "합계" holds before it is written: the report's rows, each column's total (SUM's
// last) and each column's width.
struct TotalsTable {
    // Table row numbers in the order forEachReportRow() gives them; the chart later picks from
    // these same rows.
    std::vector<std::size_t> rows;
    // Entry c belongs to sheet column c + 1, since column 0 holds names: three items make four
    // entries.
    std::vector<std::int64_t> columnTotals;
    std::vector<double> widths;
};

// Walks the report once before any cell is written, because the header goes first and its
// autofilter already needs the number of rows.
TotalsTable measureTotals(const TallyTable& table)
{
    // The items plus the name column and SUM: three items give five columns.
    const std::size_t columns = table.items().size() + 2;
    TotalsTable totals { {}, std::vector<std::int64_t>(columns - 1, 0), std::vector<double>(columns, 0) };
    std::vector<double>& widths = totals.widths;
    widths[0] = std::max(shownWidth(u"NICK"), shownWidth(u"합계"));
    for (std::size_t column = 0; column < table.items().size(); ++column) {
        widths[column + 1] = shownWidth(table.items()[column]);
    }
    widths[columns - 1] = shownWidth(u"SUM");
    forEachReportRow(table, [&](std::size_t row, const std::vector<std::int64_t>& cells, std::int64_t sum) {
        totals.rows.push_back(row);
        widths[0] = std::max(widths[0], shownWidth(table.names()[row]));
        for (std::size_t column = 0; column < cells.size(); ++column) {
            totals.columnTotals[column] += cells[column];
        }
        // The row's own sum goes to the last entry, which the loop over cells leaves alone.
        totals.columnTotals.back() += sum;
    });
    // Of a column's numbers only the total is measured; the name column is skipped as it has none.
    for (std::size_t column = 1; column < columns; ++column) {
        widths[column] = std::max(widths[column], numberWidth(totals.columnTotals[column - 1]));
    }
    return totals;
}

} // namespace

// Rows must go out from top to bottom, since the workbook's constant-memory mode flushes a row
// once the next begins.
void writeTotals(Workbook& workbook, const Formats& formats, lxw_worksheet* sheet, const TallyTable& table,
    CellTexts& names, CellTexts& items)
{
    const XlsxLibrary& x = workbook.lib();
    const std::size_t columns = table.items().size() + 2;
    const TotalsTable totals = measureTotals(table);

    SheetWriter writer(x, sheet, formats.numbers);
    std::vector<std::string> header { "NICK" };
    for (std::size_t column = 0; column < table.items().size(); ++column) {
        header.push_back(items[column]);
    }
    header.emplace_back("SUM");
    // Data fills rows 1 to rows.size(), so this count is also the last data row. With three rows
    // the filter ends at row 3 and the totals in row 4 stay outside it.
    writer.header(formats.bold, header, static_cast<lxw_row_t>(totals.rows.size()));
    writer.widths(totals.widths);
    lxw_row_t at = 1;
    forEachReportRow(table, [&](std::size_t row, const std::vector<std::int64_t>& cells, std::int64_t sum) {
        writer.text(at, 0, names[row]);
        for (std::size_t column = 0; column < cells.size(); ++column) {
            writer.number(at, static_cast<lxw_col_t>(column + 1), cells[column]);
        }
        writer.number(at, static_cast<lxw_col_t>(columns - 1), sum);
        ++at;
    });
    // The loop left at one past the last data row; in an empty report that is row 1, with zeros as
    // totals.
    writer.text(at, 0, std::string(kTotalsSheet), formats.bold);
    for (std::size_t column = 1; column < columns; ++column) {
        writer.number(at, static_cast<lxw_col_t>(column), totals.columnTotals[column - 1]);
    }
    x.worksheet_activate(sheet);

    // An empty report gets no chart. Otherwise columns, the first index past SUM, is passed on as
    // the chart's column.
    if (!totals.rows.empty()) {
        writeChart(workbook, formats, sheet, static_cast<lxw_col_t>(columns), table, names, totals.rows);
    }
}

} // namespace tally::detail
