#pragma once

#include "tally/codecs/codepage.h"
#include "tally/table/detail_rows.h"
#include "tally/table/tally_table.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tally {

// The report's encoder in a code page, codepage.encode(); codepage must outlive it.
ReportEncoder reportEncoder(const Codepage& codepage);

// Writes the report of table to path, whole or not at all: until the last line is written, an old
// file at path stays as it was. Lines are built, encoded and written a few at a time.
void writeReportFile(
    const std::filesystem::path& path, const TallyTable& table, ReportFields fields, const Codepage& codepage);

// The same with an encoder of the caller's (a test's table of its own, say): the guard of
// ReportFields::Guarded decides on what it makes of each field.
void writeReportFile(
    const std::filesystem::path& path, const TallyTable& table, ReportFields fields, const ReportEncoder& encoder);

// Writes the detail of a run to path as CSV, with the report's rules (whole or not at all, the code
// page, CR LF, the formula guard of fields): the header "로그,줄,이름,품목,수량", then a line per
// donation, in run order: its log's name (logNames[DetailRow::log]), its line, the name and the
// item as the report spells them, and its amount.
void writeDetailFile(const std::filesystem::path& path, const TallyTable& table, const DetailRows& detail,
    const std::vector<std::u16string>& logNames, ReportFields fields, const Codepage& codepage);

} // namespace tally
