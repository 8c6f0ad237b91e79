#pragma once

#include "tally/table/detail_rows.h"
#include "tally/table/tally_table.h"
#include "tally/table/workbook_cells.h"
#include "tally/table/workbook_sheet.h"

#include <cstdint>
#include <string>
#include <vector>

// Sheets "상세", "상세 2", ...: a row per donation, in run order, with its log, line, name, item and
// amount.
namespace tally::detail {

// Writes the detail, sheetRows rows a sheet at most, the header among them: a sheet of the header
// alone when there is no donation.
void writeDetail(Workbook& workbook, const Formats& formats, const TallyTable& table, const DetailRows& detail,
    const std::vector<std::u16string>& logNames, std::uint32_t sheetRows, CellTexts& names, CellTexts& items);

} // namespace tally::detail
