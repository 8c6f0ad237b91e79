/*
 * Collects a report's lines in memory and joins such lines into encoded bytes.
 */
#include "tally/testing/report_lines.h"

namespace tally {

std::vector<std::u16string> buildReportLines(const TallyTable& table, ReportFields fields, const ReportEncoder& encoder)
{
    std::vector<std::u16string> lines;
    // The callback gets only a view, so each line is copied into a string that outlives it.
    forEachReportLine(table, fields, encoder, [&](std::u16string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string encodeReport(const std::vector<std::u16string>& lines, const Codepage& codepage)
{
    std::u16string text;
    for (const std::u16string& line : lines) {
        text += line;
        text += u"\r\n";
    }
    return codepage.encode(text);
}

} // namespace tally
