// donation-tally-cli: tallies a donation log into a CSV report, the same run as the window's.

#include "console.h"
#include "stdout_front_end.h"

#include "tally/codepage.h"
#include "tally/error.h"
#include "tally/tally_run.h"
#include "tally/text.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRunFailed = 1;
constexpr int kUsageError = 2;

} // namespace

int main(int argc, char** argv)
{
    CLI::App app("Tallies the donations in a chat log and saves a CSV report: one column per item, "
                 "one line per donor whose total is positive.\n"
                 "Every donation found is echoed to standard output as NAME>>ITEM AMOUNT.",
        "donation-tally-cli");
    // Options begin with "-" everywhere: on Windows CLI11 would also take "/name", and so read a
    // path such as /tmp/log.txt, which Wine passes on, as an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("donation-tally-cli ") + DONATION_TALLY_VERSION);

    std::string log;
    std::string report;
    std::optional<std::string> codepageSetting;
    bool quiet = false;
    app.add_option("LOG", log, "The log to read: CP949 (or the legacy code page), UTF-8 with its mark, or UTF-16")
        ->required();
    app.add_option("-o,--output", report, "The CSV report to write (replaced if it exists)")->required();
    app.add_option("--codepage", codepageSetting, console::codepageHelp());
    app.add_flag("-q,--quiet", quiet, "Do not echo the donations");

    console::setUpStandardStreams();
    const std::vector<std::string> arguments = console::arguments(argc, argv);
    std::vector<const char*> argumentPointers;
    for (const std::string& argument : arguments) {
        argumentPointers.push_back(argument.c_str());
    }
    try {
        app.parse(static_cast<int>(argumentPointers.size()), argumentPointers.data());
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? 0 : kUsageError;
    }

    StdoutFrontEnd frontEnd(console::pathFromArgument(log), console::pathFromArgument(report), quiet);
    try {
        const tally::Codepage codepage
            = codepageSetting ? tally::Codepage::fromSetting(*codepageSetting) : tally::Codepage::system();
        // Big logs are what the command line is for: it reads them in place, and takes the
        // process-wide SIGBUS guard that comes with that.
        tally::runTally(frontEnd, codepage, {.mapLogFile = true});
    } catch (const tally::Error& error) {
        // Echo lines so far stay on standard output, ahead of the message.
        frontEnd.flush();
        std::string where = log;
        if (error.line()) {
            where += ":" + std::to_string(*error.line());
        }
        console::write(stderr, "donation-tally-cli: " + where + ": " + error.what() + "\n");
        return kRunFailed;
    }
    if (!frontEnd.flush()) {
        console::write(stderr, "donation-tally-cli: cannot write to standard output\n");
        return kRunFailed;
    }
    return 0;
}
