#pragma once

#include "tally/table/tally_table.h"
#include "tally/table/workbook_cells.h"
#include "tally/table/workbook_sheet.h"

#include <cstddef>
#include <vector>

// The chart of sheet "합계": the largest totals by name, largest first.
namespace tally::detail {

// The chart of the largest totals, beside the table from column on, and the hidden sheet of the
// names and totals it shows. rows: the report's rows.
void writeChart(Workbook& workbook, const Formats& formats, lxw_worksheet* sheet, lxw_col_t column,
    const TallyTable& table, CellTexts& names, std::vector<std::size_t> rows);

} // namespace tally::detail
