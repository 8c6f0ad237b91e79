#include "tally/tally_run.h"

#include "tally/engine/log_tally.h"
#include "tally/table/report_file.h"
#include "tally/table/tally_table.h"

#include <optional>
#include <vector>

namespace tally {

void runTally(RunFrontEnd& frontEnd, const Codepage& codepage, const RunOptions& runOptions)
{
    const EchoHandler echo = [&frontEnd](std::u16string_view line) { frontEnd.appendEchoLine(line); };
    TallyOptions options;
    options.mapFile = runOptions.mapLogFile;
    if (frontEnd.takesUtf8EchoLines()) {
        options.utf8Echo = [&frontEnd](std::string_view lines) { frontEnd.appendUtf8EchoLines(lines); };
    }
    TallyTable table;
    if (const std::optional<std::filesystem::path> log = frontEnd.chooseLogFile()) {
        table = tallyLogFile(*log, codepage, echo, options);
    }
    const std::vector<std::u16string> lines = buildReportLines(table);
    if (const std::optional<std::filesystem::path> report = frontEnd.chooseReportFile()) {
        writeReportFile(*report, lines, codepage);
    }
}

} // namespace tally
