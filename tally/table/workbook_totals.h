#pragma once

#include "tally/table/tally_table.h"
#include "tally/table/workbook_cells.h"
#include "tally/table/workbook_sheet.h"

#include <string_view>

// Sheet "합계": the report's table as typed cells, a row of each column's total under it, and the
// chart of the largest totals beside it.
namespace tally::detail {

inline constexpr std::string_view kTotalsSheet = "합계";

// Writes sheet "합계" and, on a sheet of its own, the largest totals that its chart shows.
void writeTotals(Workbook& workbook, const Formats& formats, lxw_worksheet* sheet, const TallyTable& table,
    CellTexts& names, CellTexts& items);

} // namespace tally::detail
