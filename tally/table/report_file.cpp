#include "tally/table/report_file.h"

#include "tally/io/output_file.h"

namespace tally {

std::string encodeReport(const std::vector<std::u16string>& lines, const Codepage& codepage)
{
    std::u16string text;
    for (const std::u16string& line : lines) {
        text += line;
        text += u"\r\n";
    }
    return codepage.encode(text);
}

void writeReportFile(const std::filesystem::path& path, const std::vector<std::u16string>& lines,
    const Codepage& codepage)
{
    // Encoded before the file is touched, so a failure here leaves the old file as it was.
    writeFileBytes(path, encodeReport(lines, codepage));
}

} // namespace tally
