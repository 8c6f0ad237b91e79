#include "tally/tally_run.h"

#include "tally/base/error.h"
#include "tally/base/text.h"
#include "tally/engine/log_tally.h"
#include "tally/io/input_file.h"
#include "tally/platform/files.h"
#include "tally/table/report_file.h"
#include "tally/table/tally_table.h"

#include <optional>
#include <vector>

namespace tally {

std::u16string reportOverItsOwnLogMessage(std::u16string_view logName)
{
    return format(u"Cannot write the report over its own log \"%s\"", { logName });
}

void removeUnfinishedReportsOnSignals() { platform::removeReplacementsOnSignals(); }

namespace {

// Thrown through the core, block by block, when the front end asks the run to stop.
struct RunStopped { };

// Writes the report, refusing one that would replace one of its logs.
void saveReport(const std::filesystem::path& report, const std::vector<std::filesystem::path>& logs,
    const TallyTable& table, const Codepage& codepage, const RunOptions& runOptions)
{
    // Compared as files, not as names: "./log.txt", a link or another spelling of a log's path
    // would otherwise replace the only copy of that log with its report.
    for (const std::filesystem::path& log : logs) {
        if (platform::sameFile(log, report)) {
            throw Error(reportOverItsOwnLogMessage(fullPathText(log)));
        }
    }
    // The report's lines are built as they are written, so it never stands whole in memory.
    writeReportFile(report, table, runOptions.rawReportFields ? ReportFields::Raw : ReportFields::Guarded, codepage);
}

} // namespace

void runTally(RunFrontEnd& frontEnd, const Codepage& codepage, const RunOptions& runOptions)
{
    const EchoHandler echo = [&frontEnd](std::u16string_view line) { frontEnd.appendEchoLine(line); };
    TallyOptions options;
    options.threads = runOptions.threads;
    options.echo = frontEnd.takesEchoLines();
    if (options.echo && frontEnd.takesUtf8EchoLines()) {
        options.utf8Echo = [&frontEnd](std::string_view lines) { frontEnd.appendUtf8EchoLines(lines); };
    }
    // Looked at between blocks of every size the core reads, so that a stop is seen within a block
    // whether or not the logs hold any donation.
    options.onBlock = [&frontEnd](std::uint64_t bytesRead, std::uint64_t logBytes) {
        if (frontEnd.stopRequested()) {
            throw RunStopped {};
        }
        frontEnd.logProgress(bytesRead, logBytes);
    };
    const std::vector<std::filesystem::path> logs
        = frontEnd.chooseLogFiles().value_or(std::vector<std::filesystem::path> {});
    // Let go of once the table is taken: what it keeps of the last log (its current name, the names
    // it numbered) may be as long as that log's longest line, and the report needs none of it.
    std::optional<JoinedLogs> joined(std::in_place, codepage, echo, options);
    try {
        for (std::size_t index = 0; index < logs.size(); ++index) {
            const std::filesystem::path& log = logs[index];
            if (frontEnd.stopRequested()) {
                return;
            }
            frontEnd.readingLog(index, logs.size());
            try {
                joined->addFile(log);
            } catch (Error& error) {
                // Which log, so that a window can say where to look among a week of them.
                error.setLog(log);
                throw;
            }
        }
    } catch (const RunStopped&) {
        return;
    }
    if (frontEnd.stopRequested()) {
        return;
    }
    const TallyTable table = joined->takeTable();
    joined.reset();
    while (const std::optional<std::filesystem::path> report = frontEnd.chooseReportFile()) {
        try {
            saveReport(*report, logs, table, codepage, runOptions);
            return;
        } catch (const Error& error) {
            // The tally is still here: a window offers the save again rather than lose the run.
            if (!frontEnd.retryFailedSave(error)) {
                throw;
            }
        }
    }
}

} // namespace tally
