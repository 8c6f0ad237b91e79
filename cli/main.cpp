// donation-tally-cli: tallies a donation log into a CSV report, the same run as the window's.

#include "console.h"
#include "standard_streams.h"
#include "stdout_front_end.h"

#include "tally/codepage.h"
#include "tally/error.h"
#include "tally/tally_run.h"
#include "tally/text.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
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
    console::write(stderr, "donation-tally-cli: " + (where.empty() ? "" : where + ": ") + message + "\n");
    return kRunFailed;
}

int runCommandLine(int argc, char** argv)
{
    CLI::App app("Tallies the donations in a chat log and saves a CSV report: one column per item, "
                 "one line per donor whose total is positive.\n"
                 "Every donation found is echoed to standard output as NAME>>ITEM AMOUNT.",
        "donation-tally-cli");
    // Options begin with "-" everywhere: on Windows CLI11 would also take "/name", and so read a
    // path such as /tmp/log.txt, which Wine passes on, as an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("donation-tally-cli ") + DONATION_TALLY_VERSION);

    std::vector<std::string> logs;
    std::string report;
    std::optional<std::string> codepageSetting;
    bool quiet = false;
    app.add_option("LOG", logs,
           "The logs to read, tallied as one log made of them in this order (a week's daily logs, say): each "
           "CP949 (or the legacy code page), UTF-8 with its mark, or UTF-16; - for standard input")
        ->required();
    app.add_option("-o,--output", report,
           "The CSV report to write (replaced if it exists; never the log itself); - for standard output, "
           "the echo lines then going to standard error")
        ->required();
    app.add_option("--codepage", codepageSetting, console::codepageHelp());
    app.add_flag("-q,--quiet", quiet, "Do not echo the donations");
    bool rawFields = false;
    app.add_flag("--raw-fields", rawFields,
        "Write names and items into the report exactly as they are, also those beginning with =, +, -, @, "
        "a tab or a CR, which are otherwise written as '=... in quotes so that a spreadsheet shows them as text");
    unsigned threads = 0;
    app.add_option("--threads", threads, "Threads that tally the log (default: one per core, up to 4)")
        ->check(CLI::Range(1u, 256u));
    console::addOptions(app);

    console::setUpStandardStreams();
    std::vector<std::string> arguments = console::arguments(argc, argv);
    console::adoptConventions(arguments);
    std::vector<const char*> argumentPointers;
    for (const std::string& argument : arguments) {
        argumentPointers.push_back(argument.c_str());
    }
    try {
        app.parse(static_cast<int>(argumentPointers.size()), argumentPointers.data());
    } catch (const CLI::CallForHelp&) {
        return console::write(stdout, console::wrapText(app.help(), console::helpWidth())) ? 0 : kRunFailed;
    } catch (const CLI::RequiredError& error) {
        // An option nobody knows is named before what is missing: "--bogus" alone is a mistyped
        // option more likely than a forgotten log. CLI11 checks what is required first.
        if (const std::vector<std::string> unknown = app.remaining(); !unknown.empty()) {
            app.exit(CLI::ExtrasError(unknown));
        } else {
            app.exit(error);
        }
        return kUsageError;
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? 0 : kUsageError;
    }

#ifndef _WIN32
    // A reader of the echo that goes away (| head) ends the echo, not the run: writes then fail
    // with EPIPE, and the report is still written.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // The report must not replace a log it is made from: compared by identity, not by name.
    for (const std::string& log : logs) {
        if (isSameFile(log, report)) {
            return fail(reportName(report), "Cannot write the report over its own log \"" + logName(log) + "\"");
        }
    }

    // Ctrl+C or a kill while the report is saved leaves the old report, and no temporary file.
    tally::removeUnfinishedReportsOnSignals();

    const bool reportToStdout = report == "-";
    std::FILE* echo = quiet ? nullptr : reportToStdout ? stderr : stdout;
    std::unique_ptr<StdoutFrontEnd> frontEnd;
    std::unique_ptr<StdoutRelay> relay;
    std::vector<std::filesystem::path> logPaths;
    // The log a message is about: the one the error names among several, else the only one. Which
    // of several ran out of memory is not known, and then none is named.
    const auto failedLog = [&](const std::optional<std::filesystem::path>& errorLog) -> std::optional<std::string> {
        if (logs.size() == 1) {
            return logName(logs.front());
        }
        for (std::size_t k = 0; errorLog && k < logPaths.size(); ++k) {
            if (logPaths[k] == *errorLog) {
                return logName(logs[k]);
            }
        }
        return std::nullopt;
    };
    try {
        // A bad setting is about neither file.
        const tally::Codepage codepage
            = codepageSetting ? tally::Codepage::fromSetting(*codepageSetting) : tally::Codepage::system();
        if (reportToStdout) {
            relay = std::make_unique<StdoutRelay>();
        }
        for (const std::string& log : logs) {
            logPaths.push_back(log == "-" ? standardInputPath() : console::pathFromArgument(log));
        }
        frontEnd = std::make_unique<StdoutFrontEnd>(
            logPaths, relay ? relay->path() : console::pathFromArgument(report), echo);
        // Big logs are what the command line is for: it reads them in place, and takes the
        // process-wide SIGBUS guard that comes with that.
        tally::runTally(*frontEnd, codepage, { .mapLogFile = true, .rawReportFields = rawFields, .threads = threads });
    } catch (const std::bad_alloc&) {
        // A log too big for memory (an endless line, say) ends the run like any other failure.
        if (frontEnd) {
            frontEnd->flush();
        }
        return fail(frontEnd && frontEnd->reportAsked() ? reportName(report) : failedLog(std::nullopt).value_or(""),
            "Out of memory");
    } catch (const tally::Error& error) {
        if (!frontEnd) {
            // Standard input or output could not be set up as a file; the message says which.
            return fail("", error.what());
        }
        // Echo lines so far stay on their stream, ahead of the message.
        frontEnd->flush();
        // Once the run has asked for the report, what fails is the report; before, the log.
        std::string where;
        if (frontEnd->echoFailed()) {
            where = "";
        } else if (frontEnd->reportAsked()) {
            where = reportName(report);
        } else if (const std::optional<std::string> log = failedLog(error.log())) {
            where = *log;
            if (error.line()) {
                where += ":" + std::to_string(*error.line());
            }
        }
        return fail(where, error.what());
    } catch (const std::exception& error) {
        // Anything else the system throws (a thread or a pipe it cannot give) still ends in a
        // message and the run's status, never in an abort.
        if (frontEnd) {
            frontEnd->flush();
        }
        return fail("", error.what());
    }
    if (relay && !relay->finish()) {
        return fail(reportName(report), "Stream write error");
    }
    if (!frontEnd->flush()) {
        return fail("", frontEnd->echoFailureMessage());
    }
    return 0;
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
