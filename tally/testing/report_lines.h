#pragma once

// The report as a whole, for tests, benchmarks and fuzzers, which compare reports: the program
// itself builds, encodes and writes a report a few lines at a time (report_file.h).

#include "tally/codecs/codepage.h"
#include "tally/table/tally_table.h"

#include <string>
#include <vector>

namespace tally {

// The report's lines, all at once (forEachReportLine()).
std::vector<std::u16string> buildReportLines(
    const TallyTable& table, ReportFields fields = ReportFields::Guarded, const ReportEncoder& encoder = {});

// The bytes of a report file of these lines: every line followed by CR LF, in the legacy code
// page, no mark.
std::string encodeReport(const std::vector<std::u16string>& lines, const Codepage& codepage);

} // namespace tally
