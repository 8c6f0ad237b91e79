#include "tally/tally_run.h"

#include "tally/engine/log_tally.h"
#include "tally/error.h"
#include "tally/io/input_file.h"
#include "tally/platform/files.h"
#include "tally/table/report_file.h"
#include "tally/table/tally_table.h"
#include "tally/text.h"

#include <optional>

namespace tally {

void removeUnfinishedReportsOnSignals() { platform::removeReplacementsOnSignals(); }

void runTally(RunFrontEnd& frontEnd, const Codepage& codepage, const RunOptions& runOptions)
{
    const EchoHandler echo = [&frontEnd](std::u16string_view line) { frontEnd.appendEchoLine(line); };
    TallyOptions options;
    options.mapFile = runOptions.mapLogFile;
    options.threads = runOptions.threads;
    options.echo = frontEnd.takesEchoLines();
    if (options.echo && frontEnd.takesUtf8EchoLines()) {
        options.utf8Echo = [&frontEnd](std::string_view lines) { frontEnd.appendUtf8EchoLines(lines); };
    }
    TallyTable table;
    const std::optional<std::filesystem::path> log = frontEnd.chooseLogFile();
    if (log) {
        table = tallyLogFile(*log, codepage, echo, options);
    }
    if (const std::optional<std::filesystem::path> report = frontEnd.chooseReportFile()) {
        // Compared as files, not as names: "./log.txt", a link or another spelling of the log's
        // path would otherwise replace the only copy of the log with its report.
        if (log && platform::sameFile(*log, *report)) {
            throw Error(format(u"Cannot write the report over its own log \"%s\"", { fullPathText(*log) }));
        }
        // The report's lines are built as they are written, so it never stands whole in memory.
        writeReportFile(
            *report, table, runOptions.rawReportFields ? ReportFields::Raw : ReportFields::Guarded, codepage);
    }
}

} // namespace tally
