#include "tally/tally_run.h"

#include "tally/base/error.h"
#include "tally/base/text.h"
#include "tally/engine/log_tally.h"
#include "tally/io/input_file.h"
#include "tally/platform/files.h"
#include "tally/table/detail_rows.h"
#include "tally/table/report_file.h"
#include "tally/table/tally_table.h"
#include "tally/table/workbook_file.h"

#include <optional>
#include <vector>

namespace tally {

std::u16string reportOverItsOwnLogMessage(std::u16string_view logName)
{
    return format(u"Cannot write the report over its own log \"%s\"", { logName });
}

std::u16string missingLogMessage(const std::filesystem::path& log)
{
    return cannotOpenMessage(log, platform::noSuchFileText());
}

bool isWorkbookReport(const std::filesystem::path& path) { return isWorkbookPath(path); }

void removeUnfinishedReportsOnSignals() { platform::removeReplacementsOnSignals(); }

namespace {

// Thrown through the core, block by block, when the front end asks the run to stop.
struct RunStopped { };

// What a run saves: its table, and the detail when it was listed.
struct Tallied {
    const std::vector<std::filesystem::path>& logs;
    const TallyTable& table;
    const DetailRows& detail;
};

// Writes the report (a workbook or CSV, by its name) and the detail file, if any, refusing either
// where it would replace one of the logs.
void saveReport(RunFrontEnd& frontEnd, const std::filesystem::path& report,
    const std::optional<std::filesystem::path>& detailFile, const Tallied& tallied, const Codepage& codepage,
    const RunOptions& runOptions)
{
    // Compared as files, not as names: "./log.txt", a link or another spelling of a log's path
    // would otherwise replace the only copy of that log with its report.
    for (const std::filesystem::path& log : tallied.logs) {
        if (platform::sameFile(log, report) || (detailFile && platform::sameFile(log, *detailFile))) {
            throw Error(reportOverItsOwnLogMessage(fullPathText(log)));
        }
    }
    std::vector<std::u16string> logNames;
    for (std::size_t index = 0; index < tallied.logs.size(); ++index) {
        logNames.push_back(frontEnd.detailLogName(index, tallied.logs[index]));
    }
    const ReportFields fields = runOptions.rawReportFields ? ReportFields::Raw : ReportFields::Guarded;
    // The report's lines (and rows) are built as they are written, so it never stands whole in memory.
    if (isWorkbookPath(report)) {
        writeWorkbookFile(report, tallied.table, tallied.detail, logNames);
    } else {
        writeReportFile(report, tallied.table, fields, codepage);
    }
    if (detailFile) {
        writeDetailFile(*detailFile, tallied.table, tallied.detail, logNames, fields, codepage);
    }
}

// Reads the logs into one table, and lists every donation into detail when it is given; nullopt
// when the front end stops the run. An error met in a log carries that log.
std::optional<TallyTable> tallyLogs(RunFrontEnd& frontEnd, const std::vector<std::filesystem::path>& logs,
    const Codepage& codepage, const EchoHandler& echo, TallyOptions options, DetailRows* detail)
{
    if (detail != nullptr) {
        options.onDonation = [detail](const Donation& donation) {
            detail->add({ donation.log, donation.line, donation.row, donation.column, donation.amount });
        };
    }
    // Let go of once the table is taken: what it keeps of the last log (its current name, the names
    // it numbered) may be as long as that log's longest line, and the report needs none of it.
    JoinedLogs joined(codepage, echo, options);
    try {
        for (std::size_t index = 0; index < logs.size(); ++index) {
            const std::filesystem::path& log = logs[index];
            if (frontEnd.stopRequested()) {
                return std::nullopt;
            }
            frontEnd.readingLog(index, logs.size());
            try {
                joined.addFile(log);
            } catch (Error& error) {
                // Which log, so that a window can say where to look among a week of them.
                error.setLog(log);
                throw;
            }
        }
    } catch (const RunStopped&) {
        return std::nullopt;
    }
    if (frontEnd.stopRequested()) {
        return std::nullopt;
    }
    return joined.takeTable();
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
    DetailRows detail;
    bool listed = frontEnd.wantsDetail();
    std::optional<TallyTable> table = tallyLogs(frontEnd, logs, codepage, echo, options, listed ? &detail : nullptr);
    if (!table) {
        return;
    }
    while (const std::optional<std::filesystem::path> report = frontEnd.chooseReportFile()) {
        try {
            const std::optional<std::filesystem::path> detailFile = frontEnd.chooseDetailFile();
            if (!listed && (isWorkbookPath(*report) || detailFile)) {
                // A window learns that a workbook is wanted only now. Listing every donation costs the
                // line-by-line path, so a run does that only then: the logs are read again, and the
                // workbook's table and detail both come from that reading.
                TallyOptions again = options;
                again.echo = false;
                again.utf8Echo = {};
                table = tallyLogs(frontEnd, logs, codepage, [](std::u16string_view) {}, again, &detail);
                if (!table) {
                    return;
                }
                listed = true;
            }
            saveReport(frontEnd, *report, detailFile, { logs, *table, detail }, codepage, runOptions);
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
