// donation-tally-cli: tallies a donation log into a CSV report, the same run as the window's.

#include "console.h"
#include "standard_streams.h"
#include "stdout_front_end.h"

#include "tally/codepage.h"
#include "tally/error.h"
#include "tally/tally_run.h"
#include "tally/text.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRunFailed = 1;
constexpr int kUsageError = 2;

// How a file named on the command line is called in messages.
std::string logName(const std::string& log) { return log == "-" ? "(standard input)" : log; }
std::string reportName(const std::string& report) { return report == "-" ? "(standard output)" : report; }

int fail(const std::string& where, const std::string& message)
{
    console::writeLines(stderr, "donation-tally-cli: " + (where.empty() ? "" : where + ": ") + message + "\n");
    return kRunFailed;
}

// What CLI11 says of a parse that ends the program (a wrong option, the version), written as the
// program's other lines are; its exit status.
int exitWith(const CLI::App& app, const CLI::Error& error)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = app.exit(error, out, err);
    console::writeLines(stdout, out.str());
    console::writeLines(stderr, err.str());
    return status;
}

// What the command line asks for.
struct Arguments {
    std::vector<std::string> logs;
    std::string report;
    std::optional<std::string> codepageSetting;
    bool quiet = false;
    bool rawFields = false;
    unsigned threads = 0;
};

// Reads the arguments into arguments; the exit status instead when the program is to end here (help,
// the version, a wrong option).
std::optional<int> parseArguments(int argc, char** argv, Arguments& arguments)
{
    CLI::App app("Tallies the donations in a chat log and saves a CSV report: one column per item, "
                 "one line per donor whose total is positive.\n"
                 "Every donation found is echoed to standard output as NAME>>ITEM AMOUNT.",
        "donation-tally-cli");
    // Options begin with "-" everywhere: on Windows CLI11 would also take "/name", and so read a
    // path such as /tmp/log.txt, which Wine passes on, as an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("donation-tally-cli ") + DONATION_TALLY_VERSION);

    app.add_option("LOG", arguments.logs,
           "The logs to read, tallied as one log made of them in this order (a week's daily logs, say): each "
           "CP949 (or the legacy code page), UTF-8 with its mark, or UTF-16; - for standard input")
        ->required();
    app.add_option("-o,--output", arguments.report,
           "The CSV report to write (replaced if it exists; never the log itself); - for standard output, "
           "the echo lines then going to standard error")
        ->required();
    app.add_option("--codepage", arguments.codepageSetting, console::codepageHelp());
    app.add_flag("-q,--quiet", arguments.quiet, "Do not echo the donations");
    app.add_flag("--raw-fields", arguments.rawFields,
        "Write names and items into the report exactly as they are, also those beginning with =, +, -, @, "
        "a tab or a CR, which are otherwise written as '=... in quotes so that a spreadsheet shows them as text");
    app.add_option("--threads", arguments.threads, "Threads that tally the log (default: one per core, up to 4)")
        ->check(CLI::Range(1u, 256u));
    console::addOptions(app);

    console::setUpStandardStreams();
    std::vector<std::string> given = console::arguments(argc, argv);
    console::adoptConventions(given);
    std::vector<const char*> pointers;
    for (const std::string& argument : given) {
        pointers.push_back(argument.c_str());
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp&) {
        return console::writeLines(stdout, console::wrapText(app.help(), console::helpWidth())) ? 0 : kRunFailed;
    } catch (const CLI::RequiredError& error) {
        // An option nobody knows is named before what is missing: "--bogus" alone is a mistyped
        // option more likely than a forgotten log. CLI11 checks what is required first.
        if (const std::vector<std::string> unknown = app.remaining(); !unknown.empty()) {
            exitWith(app, CLI::ExtrasError(unknown));
        } else {
            exitWith(app, error);
        }
        return kUsageError;
    } catch (const CLI::ParseError& error) {
        const int status = exitWith(app, error);
        return status == 0 ? 0 : kUsageError;
    }
    return std::nullopt;
}

// One run on the parsed arguments, and where its failure is told.
class CommandLineRun {
public:
    explicit CommandLineRun(const Arguments& arguments)
        : m_arguments(arguments)
    {
    }

    int run()
    {
        try {
            tally();
        } catch (const std::bad_alloc&) {
            // A log too big for memory (an endless line, say) ends the run like any other failure.
            flush();
            return fail(m_frontEnd && m_frontEnd->reportAsked() ? reportName(m_arguments.report)
                                                                : failedLog(std::nullopt).value_or(""),
                "Out of memory");
        } catch (const tally::Error& error) {
            return failWith(error);
        } catch (const std::exception& error) {
            // Anything else the system throws (a thread or a pipe it cannot give) still ends in a
            // message and the run's status, never in an abort.
            flush();
            return fail("", error.what());
        }
        if (m_relay && !m_relay->finish()) {
            return fail(reportName(m_arguments.report), "Stream write error");
        }
        if (!m_frontEnd->flush()) {
            return fail("", m_frontEnd->echoFailureMessage());
        }
        return 0;
    }

private:
    void tally()
    {
        // A bad setting is about neither file.
        const tally::Codepage codepage = m_arguments.codepageSetting
            ? tally::Codepage::fromSetting(*m_arguments.codepageSetting)
            : tally::Codepage::system();
        const bool reportToStdout = m_arguments.report == "-";
        if (reportToStdout) {
            m_relay = std::make_unique<StdoutRelay>();
        }
        for (const std::string& log : m_arguments.logs) {
            m_logPaths.push_back(log == "-" ? standardInputPath() : console::pathFromArgument(log));
        }
        std::FILE* echo = m_arguments.quiet ? nullptr : reportToStdout ? stderr : stdout;
        m_frontEnd = std::make_unique<StdoutFrontEnd>(
            m_logPaths, m_relay ? m_relay->path() : console::pathFromArgument(m_arguments.report), echo);
        tally::runTally(
            *m_frontEnd, codepage, { .rawReportFields = m_arguments.rawFields, .threads = m_arguments.threads });
    }

    int failWith(const tally::Error& error)
    {
        if (!m_frontEnd) {
            // Standard input or output could not be set up as a file; the message says which.
            return fail("", error.what());
        }
        // Echo lines so far stay on their stream, ahead of the message.
        m_frontEnd->flush();
        // Once the run has asked for the report, what fails is the report; before, the log.
        std::string where;
        if (m_frontEnd->echoFailed()) {
            where = "";
        } else if (m_frontEnd->reportAsked()) {
            where = reportName(m_arguments.report);
        } else if (const std::optional<std::string> log = failedLog(error.log())) {
            where = *log;
            if (error.line()) {
                where += ":" + std::to_string(*error.line());
            }
        }
        return fail(where, error.what());
    }

    // The log a message is about: the one the error names among several, else the only one. Which
    // of several ran out of memory is not known, and then none is named.
    std::optional<std::string> failedLog(const std::optional<std::filesystem::path>& errorLog) const
    {
        if (m_arguments.logs.size() == 1) {
            return logName(m_arguments.logs.front());
        }
        for (std::size_t k = 0; errorLog && k < m_logPaths.size(); ++k) {
            if (m_logPaths[k] == *errorLog) {
                return logName(m_arguments.logs[k]);
            }
        }
        return std::nullopt;
    }

    void flush()
    {
        if (m_frontEnd) {
            m_frontEnd->flush();
        }
    }

    const Arguments& m_arguments;
    std::vector<std::filesystem::path> m_logPaths;
    std::unique_ptr<StdoutRelay> m_relay;
    std::unique_ptr<StdoutFrontEnd> m_frontEnd;
};

int runCommandLine(int argc, char** argv)
{
    Arguments arguments;
    if (const std::optional<int> status = parseArguments(argc, argv, arguments)) {
        return *status;
    }
    console::ignoreBrokenPipes();
    // Where the shell leaves "*" and "?" to the program (Windows' cmd), the logs they match.
    try {
        arguments.logs = console::expandWildcards(arguments.logs);
    } catch (const console::NoMatch& none) {
        return fail(none.pattern, none.message);
    }

    // The report must not replace a log it is made from: compared by identity, not by name. Told
    // before any log is read; the run itself says it again of a report chosen later (the window's).
    for (const std::string& log : arguments.logs) {
        if (isSameFile(log, arguments.report)) {
            return fail(reportName(arguments.report),
                tally::toUtf8(tally::reportOverItsOwnLogMessage(tally::fromUtf8(logName(log)))));
        }
    }

    // Ctrl+C or a kill while the report is saved leaves the old report, and no temporary file.
    tally::removeUnfinishedReportsOnSignals();
    return CommandLineRun(arguments).run();
}

} // namespace

int main(int argc, char** argv)
{
    // The last word on anything that escapes the run's own handling: a message and status 1, not an
    // abort and a core dump.
    try {
        return runCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("", "Out of memory");
    } catch (const std::exception& error) {
        return fail("", error.what());
    } catch (...) {
        return fail("", "Unexpected error");
    }
}
