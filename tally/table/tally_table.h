#pragma once

#include "tally/table/cell_totals.h"
#include "tally/table/folded_list.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

// The totals of one run: a row per name met, a column per item met, 64-bit cells so that large
// totals never wrap. Only credited cells take memory.
class TallyTable {
public:
    std::size_t findOrAddName(std::u16string_view name) { return m_names.findOrAdd(name); }
    std::size_t findOrAddItem(std::u16string_view itemKey) { return m_items.findOrAdd(itemKey); }
    // The same, taking the item's text rather than copying it.
    std::size_t findOrTakeItem(std::u16string&& itemKey) { return m_items.findOrTake(std::move(itemKey)); }

    // The row of a name, if it has one.
    std::optional<std::size_t> findName(std::u16string_view name) const { return m_names.find(name); }

    // Puts the rows from firstRow on in the order of names, spelt as there: each row's name must
    // match one of names (a row that matches none goes after them), and a name that matches no row
    // gets a row of its own. Returns each row's new number.
    std::vector<std::size_t> placeNames(std::size_t firstRow, const std::vector<std::u16string>& names);

    void credit(std::size_t row, std::size_t column, std::int64_t amount);

    std::int64_t cell(std::size_t row, std::size_t column) const;
    // The sum of a row's cells.
    std::int64_t rowTotal(std::size_t row) const { return row < m_rowTotals.size() ? m_rowTotals[row] : 0; }

    // Calls visit(row, column, total) for every cell credited, in no particular order.
    template <class Visit> void forEachCell(Visit&& visit) const
    {
        m_cells.forEach([&](std::uint64_t key, std::int64_t total) {
            visit(static_cast<std::size_t>(key >> 32), static_cast<std::size_t>(key & 0xFFFFFFFFu), total);
        });
    }

    const std::vector<std::u16string>& names() const noexcept { return m_names.entries(); }
    const std::vector<std::u16string>& items() const noexcept { return m_items.entries(); }

private:
    static std::uint64_t key(std::size_t row, std::size_t column) { return (std::uint64_t(row) << 32) | column; }

    FoldedList m_names;
    FoldedList m_items;
    detail::CellTotals m_cells;
    std::vector<std::int64_t> m_rowTotals; // kept as cells change, so rows that gave nothing cost nothing
};

// How the report writes the names and items it takes from a log.
enum class ReportFields {
    // A field that a spreadsheet would run as a formula is written with a leading "'" and quoted,
    // so that it shows as the text it is: one that begins with "=", "+", "-", "@", a tab or a CR,
    // or whose bytes in the report begin so (as a code page's conversion may make "＝" "=").
    Guarded,
    // Every field as it is, for scripts that read the report themselves.
    Raw,
};

// How the report's text becomes the bytes of the file (the legacy code page's encode()): the guard
// looks at the bytes a field becomes. Empty: the guard looks at the text alone.
using ReportEncoder = std::function<std::string(std::u16string_view text)>;

// The report, a line at a time, each handed to line as soon as it is built: the header "NICK,",
// every item, "SUM,"; then a line per name whose total is positive. Every field ends with ",";
// a field holding ",", a quote, CR or LF is quoted. line may add to the line it is handed (its
// line end, say), which is then done with: a line may be as long as a name or item of megabytes.
void forEachReportLine(const TallyTable& table, ReportFields fields, const ReportEncoder& encoder,
    const std::function<void(std::u16string& line)>& line);

// The report's rows as numbers: visit(row, cells, sum) for each name whose total is positive, in the
// table's order, with its total of every item (by column) and its sum.
void forEachReportRow(const TallyTable& table,
    const std::function<void(std::size_t row, const std::vector<std::int64_t>& cells, std::int64_t sum)>& visit);

} // namespace tally
