#pragma once

#include "tally/table/detail_rows.h"
#include "tally/table/tally_table.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tally {

// The most rows a sheet holds, its header among them.
inline constexpr std::uint32_t kSheetRows = 1'048'576;

// Writes the report of table and its detail to path as a workbook, whole or not at all, with the
// messages of a report. Sheet "합계" (first and active): the report's table as typed cells under a
// bold, frozen header with an autofilter, a row "합계" of each column's total under it, and a chart
// of the largest totals beside it. Sheet "상세": a row per donation, in run order, its log's name
// (logNames[DetailRow::log]), line, name, item and amount; past sheetRows rows it goes on in
// "상세 2", "상세 3" and so on. Names and items are text as they are, but for what a workbook cannot
// hold (a lone surrogate becomes U+FFFD; text is cut at a cell's 32,767 characters); a number
// beyond ±2^53 is written as text, so that no digit is lost. Sheets are written a row at a time,
// never held whole in memory.
void writeWorkbookFile(const std::filesystem::path& path, const TallyTable& table, const DetailRows& detail,
    const std::vector<std::u16string>& logNames, std::uint32_t sheetRows = kSheetRows);

// Whether a report at path is a workbook: its name ends in ".xlsx", in any case.
bool isWorkbookPath(const std::filesystem::path& path);

} // namespace tally
