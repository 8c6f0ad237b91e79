#pragma once

#include "tally/codepage.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tally {

// The bytes of the report file: every line followed by CR LF, in the legacy code page, no mark.
std::string encodeReport(const std::vector<std::u16string>& lines, const Codepage& codepage);

// Creates or empties the file at path and writes the report to it.
void writeReportFile(const std::filesystem::path& path, const std::vector<std::u16string>& lines,
    const Codepage& codepage);

} // namespace tally
