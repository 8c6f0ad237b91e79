#pragma once

#include "tally/codepage.h"
#include "tally/table/tally_table.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

// What a run needs from the window or the command line that drives it.
class RunFrontEnd {
public:
    virtual ~RunFrontEnd() = default;
    // The log to read; nullopt when the user cancels.
    virtual std::optional<std::filesystem::path> chooseLogFile() = 0;
    // Where to save the report; nullopt when the user cancels, and nothing is written.
    virtual std::optional<std::filesystem::path> chooseReportFile() = 0;
    // Shows one echo line, "name>>donation text". Throws Error when it cannot.
    virtual void appendEchoLine(std::u16string_view line) = 0;

    // A front end that prints echo lines as UTF-8 may take them so, several at a time, each ending
    // in "\n", in place of appendEchoLine(): the run then converts them on its worker threads.
    virtual bool takesUtf8EchoLines() const { return false; }
    virtual void appendUtf8EchoLines(std::string_view /*lines*/) {}
};

using EchoHandler = std::function<void(std::u16string_view echoLine)>;

// Applies the name step and the donation step to each line in turn: echoes every donation and
// credits its amount to the current name. The current name carries from line to line.
class LineTally {
public:
    LineTally(TallyTable& table, const EchoHandler& echo);

    // Throws Error for an amount that does not parse, after the donation's echo line.
    void handleLine(std::u16string_view line);

private:
    std::size_t currentRow();

    TallyTable& m_table;
    const EchoHandler& m_echo;
    std::u16string m_currentName;
    std::optional<std::size_t> m_currentRow; // unset until a name is met or needed
    std::u16string m_echoLine;
};

// How a log is tallied. Both paths give the same echo lines, report and errors; the plain one
// decodes every line and is kept as the reference the fast one is tested against.
struct TallyOptions {
    bool plainPath = false;
    std::size_t blockSize = 0; // bytes per read; 0 for the default of each path
    unsigned threads = 0;      // threads of the fast path; 0 for one per core
    // When set, echo lines go here in place of the echo handler: UTF-8, several at a time, each
    // ending in "\n".
    std::function<void(std::string_view)> utf8Echo;
    // Whether the fast path reads a regular file in place, mapped into memory, rather than
    // copying its ranges.
    bool mapFile = true;
};

// Tallies a whole log file. Errors carry the number of the line they happened on.
TallyTable tallyLogFile(const std::filesystem::path& path, const Codepage& codepage, const EchoHandler& echo,
    const TallyOptions& options = {});

// The same for a log already in memory.
TallyTable tallyLogBytes(std::string_view bytes, const Codepage& codepage, const EchoHandler& echo,
    const TallyOptions& options = {});

// One run of the tool: asks for the log, tallies it, asks where to save and writes the report.
// Cancelling the log still offers an empty report. The first error ends the run and leaves it;
// nothing is written unless the run gets as far as a chosen report file.
void runTally(RunFrontEnd& frontEnd, const Codepage& codepage);

} // namespace tally
