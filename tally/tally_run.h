#pragma once

#include "tally/codepage.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

class Error;

// What a run needs from the window or the command line that drives it.
class RunFrontEnd {
public:
    virtual ~RunFrontEnd() = default;
    // The logs to read, tallied as one log made of them in this order; nullopt (or none) when the
    // user cancels.
    virtual std::optional<std::vector<std::filesystem::path>> chooseLogFiles() = 0;
    // Where to save the report; nullopt when the user cancels, and nothing is written.
    virtual std::optional<std::filesystem::path> chooseReportFile() = 0;
    // The report chosen could not be saved (refused over one of its logs, not created, not
    // written); the old report, if any, is as it was. True asks chooseReportFile() again, with the
    // tally kept; false ends the run with the error, as the command line does.
    virtual bool retryFailedSave(const Error& /*error*/) { return false; }
    // Shows one echo line, "name>>donation text". Throws Error when it cannot.
    virtual void appendEchoLine(std::u16string_view line) = 0;

    // Called before each log of the run is read: index counts from 0 among count logs. A window
    // may show from it how far a run of several logs has come.
    virtual void readingLog(std::size_t /*index*/, std::size_t /*count*/) { }
    // Called block by block (about every megabyte) while a log is read: the bytes of it read so far
    // and its size, 0 when that is not known beforehand (a pipe). On the run's thread; keep it cheap.
    virtual void logProgress(std::uint64_t /*bytesRead*/, std::uint64_t /*logBytes*/) { }
    // Asked block by block while the logs are read, and before the report: true ends the run there,
    // whatever the logs hold, and runTally() returns without asking for a report or writing one.
    virtual bool stopRequested() { return false; }

    // A front end that prints echo lines as UTF-8 may take them so, several at a time, each ending
    // in "\n", in place of appendEchoLine(): the run then converts them on its worker threads.
    virtual bool takesUtf8EchoLines() const { return false; }
    // False when nobody reads the echo lines (a quiet command line): the run then makes none.
    virtual bool takesEchoLines() const { return true; }
    virtual void appendUtf8EchoLines(std::string_view /*lines*/) { }

    // Whether the run lists every donation as it reads the logs, for a workbook's detail or a detail
    // file. A run that lists donations reads every log line by line, as the fast path does not count
    // lines; a window, which learns the report's kind only after the logs are read, lists nothing
    // and has the logs read again when a workbook is chosen.
    virtual bool wantsDetail() const { return false; }
    // Where to write the detail as CSV beside the report, asked right after the report: a line per
    // donation, with the report's code page, line ends and guard, saved by the same rules. nullopt
    // for none.
    virtual std::optional<std::filesystem::path> chooseDetailFile() { return std::nullopt; }
    // A log's name in the detail: its file name, without its folder.
    virtual std::u16string detailLogName(std::size_t /*index*/, const std::filesystem::path& log) const
    {
        return log.filename().u16string();
    }
};

// Choices that belong to the program as a whole rather than to one run.
struct RunOptions {
    // Write names and items into the report exactly as they are. By default a field that a
    // spreadsheet would run as a formula (one beginning with "=", "+", "-", "@", a tab or a CR) is
    // written with a leading "'" and quoted, as chat members choose what names and items say.
    bool rawReportFields = false;
    // Threads that tally a log; 0 for one per core (up to a few).
    unsigned threads = 0;
};

// Makes a process ended by a signal (Ctrl+C, SIGTERM, a closed terminal or console, and the other
// signals that end a process and can be caught) first remove the temporary file of a report being
// saved, so that nothing is left beside the old report, which stays as it was. A limit on file
// sizes then fails the save with a message instead of ending the process. It sets handlers for the
// whole process, so it is the front end's call.
void removeUnfinishedReportsOnSignals();

// Whether a report at path is written as a workbook: its name ends in ".xlsx", in any case.
bool isWorkbookReport(const std::filesystem::path& path);

// The message of a log that is not there, as reading it would give it: for a front end that looks
// for logs itself (Windows' command line, expanding "*" and "?").
std::u16string missingLogMessage(const std::filesystem::path& log);

// The message of a report refused because it would replace one of its own logs, logName.
std::u16string reportOverItsOwnLogMessage(std::u16string_view logName);

// One run of the tool: asks for the logs, tallies them, asks where to save and writes the report: a
// workbook with the detail of every donation when its name ends in ".xlsx" (in any case), else CSV.
// Several logs are tallied as one log made of them in order: each decoded on its own, the end of
// each ending its last line, the current name going on from one to the next, one report.
// Cancelling the logs still offers an empty report. The first error ends the run and leaves it;
// an error met while a log is read carries that log (Error::log()) and its line within it, and a
// save that fails may be tried again (retryFailedSave()). A front end that asks to stop ends the run with nothing written (stopRequested()).
// Nothing is written unless the run gets as far as a chosen report file. A report that
// is one of the logs, however it is named, is refused; a report is saved whole or not at all.
void runTally(RunFrontEnd& frontEnd, const Codepage& codepage, const RunOptions& options = {});

} // namespace tally
