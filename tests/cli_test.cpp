// The command line end to end: the real executable, its output streams, its exit status and the
// report it leaves on disk.

#include "generated_log.h"
#include "sample_log.h"
#include "test_support.h"

#include "tally/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

using CliResult = test::CommandResult;

class CliTest : public testing::Test {
protected:
    // On Windows with --utf8, so that what the program writes to its files compares as UTF-8
    // everywhere; WindowsConventions checks the code page it writes without it.
    CliResult run(const std::string& arguments, const std::string& environment = "")
    {
        return test::runCommand(environment + " '" CLI_PATH "' " + arguments + kUtf8, dir.path());
    }

    static constexpr const char* kUtf8 = test::kWindows ? " --utf8" : "";

    std::string path(std::string_view name) { return (dir / name).string(); }

    test::TempDir dir;
};

} // namespace

TEST_F(CliTest, TalliesTheSampleLog)
{
    const CliResult result = run("'" EXAMPLES_DIR "/sample-log.txt' -o " + path("report.csv"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, test::textLines(test::kSampleEcho));
    EXPECT_EQ(test::readBytes(dir / "report.csv"), test::kSampleReport);
}

TEST_F(CliTest, AFailedRunKeepsItsEchoesAndTouchesNoReport)
{
    test::writeBytes(dir / "log.txt", test::cp949(u"[미나] 'Rose 5개' 기증 했습니다\r\n[준호] 'Rose 1.5개' 기증 했습니다\r\n"));
    test::writeBytes(dir / "old.csv", "keep me");
    const CliResult result = run(path("log.txt") + " -o " + path("old.csv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, test::textLines("미나>>Rose 5\n준호>>Rose 1.5\n"));
    EXPECT_EQ(result.err, test::textLines("donation-tally-cli: " + path("log.txt") + ":2: ''1.5'' is not a valid integer value\n"));
    EXPECT_EQ(test::readBytes(dir / "old.csv"), "keep me");
}

TEST_F(CliTest, FileErrorsNameThePath)
{
    CliResult result = run(path("missing.txt") + " -o " + path("r.csv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, test::textLines("donation-tally-cli: " + path("missing.txt") + ": Cannot open file \"" + path("missing.txt")
            + "\". " + test::systemTexts().noSuchFile + "\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "r.csv"));

    test::writeBytes(dir / "log.txt", "");
    result = run(path("log.txt") + " -o " + path("no/r.csv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, test::textLines("donation-tally-cli: " + path("no/r.csv") + ": Cannot create file \"" + path("no/r.csv")
            + "\". " + test::systemTexts().noSuchFolder + "\n"))
        << "an error about the report names the report";
}

TEST_F(CliTest, CodePageComesFromTheOptionOrTheEnvironment)
{
    // UTF-8 without its mark: garbled in code page 949, read well as code page 65001.
    test::writeBytes(dir / "log.txt", "[Ren\xC3\xA9] 'Rose 5\xEA\xB0\x9C' \xEA\xB8\xB0\xEC\xA6\x9D "
                                      "\xED\x96\x88\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4\r\n");
    CliResult result = run(path("log.txt") + " -o " + path("r.csv"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(test::readBytes(dir / "r.csv"), "NICK,SUM,\r\n");

    for (const auto& [option, environment] : {std::pair {" --codepage 65001", ""},
             std::pair {"", "DONATION_TALLY_CODEPAGE=65001"}, std::pair {" --codepage 65001", "DONATION_TALLY_CODEPAGE=949"}}) {
        SCOPED_TRACE(option + std::string(environment));
        result = run(path("log.txt") + " -o " + path("r.csv") + option, environment);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, test::textLines("Ren\xC3\xA9>>Rose 5\n"));
        EXPECT_EQ(test::readBytes(dir / "r.csv"), "NICK,Rose,SUM,\r\nRen\xC3\xA9,5,5,\r\n");
    }

    result = run(path("log.txt") + " -o " + path("r.csv") + " --codepage bogus");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, test::textLines("donation-tally-cli: Unknown code page \"bogus\"\n"));

    result = run(path("log.txt") + " -o " + path("r.csv"), "DONATION_TALLY_CODEPAGE=bogus");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, test::textLines("donation-tally-cli: Unknown code page \"bogus\" in DONATION_TALLY_CODEPAGE\n"));
}

TEST_F(CliTest, EchoesAreUtf8WithLoneSurrogatesReplaced)
{
    std::u16string log = u"[Mina] '\U0001F339 5개' 기증 했습니다\n[Mina] 'Rose 5\U0001F339' 기증 했습니다\n";
    test::writeBytes(dir / "log.txt", test::encodeLog(log, tally::LogEncoding::Utf16LE));
    const CliResult result = run(path("log.txt") + " -o " + path("r.csv"));
    EXPECT_EQ(result.out, test::textLines("Mina>>\xF0\x9F\x8C\xB9 5\nMina>>Rose 5\xEF\xBF\xBD\n"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, test::textLines("donation-tally-cli: " + path("log.txt") + ":2: ''5\xEF\xBF\xBD'' is not a valid integer value\n"));
}

TEST_F(CliTest, UsageErrorsHelpAndVersion)
{
    const struct {
        std::string arguments;
        int status;
        std::string inOut;
        std::string inErr;
    } cases[] = {
        { "", 2, "", "LOG is required" },
        { "log.txt", 2, "", "--output is required" },
        { "log.txt -o r.csv --no-such-option", 2, "", "--no-such-option" },
        // An unknown option is named before what is missing.
        { "--bogus", 2, "", test::textLines("The following argument was not expected: --bogus\n") },
        { "log.txt --bogus", 2, "", test::textLines("The following argument was not expected: --bogus\n") },
        { "log.txt -o r.csv --threads 0", 2, "", "--threads" },
        { "--help", 0, "Usage: donation-tally-cli [OPTIONS] LOG", "" },
        { "--version", 0, "donation-tally-cli 1.", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.out.find(c.inOut), std::string::npos) << result.out;
        EXPECT_NE(result.err.find(c.inErr), std::string::npos) << result.err;
    }
}

// A log big enough for the workers: the number of threads changes nothing, and a quiet run only
// leaves out the echo lines.
TEST_F(CliTest, ThreadsAndQuietChangeNothingButTheEcho)
{
    test::writeBytes(dir / "log.txt", test::cp949(test::generatedDonationLog(20000)));
    const CliResult one = run(path("log.txt") + " -o " + path("one.csv") + " --threads 1");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_GT(test::readBytes(dir / "log.txt").size(), 512u * 1024);
    const CliResult two = run(path("log.txt") + " -o " + path("two.csv") + " --threads 2");
    EXPECT_EQ(two.status, 0);
    EXPECT_EQ(two.out, one.out);
    EXPECT_EQ(test::readBytes(dir / "two.csv"), test::readBytes(dir / "one.csv"));
    const CliResult quiet = run(path("log.txt") + " -o " + path("quiet.csv") + " -q");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(test::readBytes(dir / "quiet.csv"), test::readBytes(dir / "one.csv"));
}

// The report never replaces its own log, whatever it is called; "-" stands for standard input and
// standard output; a reader of the echo that goes away ends the echo, not the run.
TEST_F(CliTest, StandardStreamsAndTheLogItself)
{
    const std::string sample = test::readBytes(EXAMPLES_DIR "/sample-log.txt");
    const std::string sampleEcho = test::textLines(test::kSampleEcho);
    // So many echo lines that they fill a pipe: the writer meets the reader's going for sure.
    std::string many;
    for (int i = 0; i < 20000; ++i) {
        many += test::cp949(u"[미나] 'Rose 5개' 기증 했습니다\r\n");
    }
    const std::string manyReport = "NICK,Rose,SUM,\r\n" + test::cp949(u"미나") + ",100000,100000,\r\n";
    // So many names that the report fills a pipe.
    std::string manyNames;
    std::string manyNamesReport = "NICK,Rose,SUM,\r\n";
    for (int i = 0; i < 20000; ++i) {
        manyNames += "[n" + std::to_string(i) + "] 'Rose 5" + test::cp949(u"개' 기증 했습니다\r\n");
        manyNamesReport.append("n").append(std::to_string(i)).append(",5,5,\r\n");
    }
    const auto keep = [this] { test::writeBytes(dir / "report.csv", "kept\n"); };
    const std::string refused = ": Cannot write the report over its own log \"";

    const struct {
        const char* label;
        std::string log; // the bytes of log.txt
        std::function<void()> setUp;
        std::string arguments; // %d stands for the test's folder
        int status;
        std::string out;
        std::string err;
        std::optional<std::string> report; // report.csv afterwards; nullopt: not there
        bool posixAlone = false; // needs bash's pipes to other programs, /dev/full or a symbolic link
    } cases[] = {
        // A report that is the log: refused, nothing touched.
        { "report is the log, same spelling", sample, [] {}, "%d/log.txt -o %d/log.txt", 1, "",
            "donation-tally-cli: %d/log.txt" + refused + "%d/log.txt\"\n", std::nullopt },
        { "report is the log, other spelling", sample, [] {}, "%d/log.txt -o %d/./log.txt", 1, "",
            "donation-tally-cli: %d/./log.txt" + refused + "%d/log.txt\"\n", std::nullopt },
        { "report is a symbolic link to the log", sample,
            [this] { fs::create_symlink(dir / "log.txt", dir / "link.csv"); }, "%d/log.txt -o %d/link.csv", 1, "",
            "donation-tally-cli: %d/link.csv" + refused + "%d/log.txt\"\n", std::nullopt, true },
        { "report is a hard link to the log", sample,
            [this] { fs::create_hard_link(dir / "log.txt", dir / "hard.csv"); }, "%d/log.txt -o %d/hard.csv", 1, "",
            "donation-tally-cli: %d/hard.csv" + refused + "%d/log.txt\"\n", std::nullopt },
        { "standard input is the log and the report", sample, [] {}, "- -o %d/log.txt < %d/log.txt", 1, "",
            "donation-tally-cli: %d/log.txt" + refused + "(standard input)\"\n", std::nullopt },
        { "standard output is the log and the report", sample, [] {}, "%d/log.txt -o - >> %d/log.txt", 1, "",
            "donation-tally-cli: (standard output)" + refused + "%d/log.txt\"\n", std::nullopt },
        // "-" as the log: standard input, a file or a pipe.
        { "log from standard input, a file", sample, [] {}, "- -o %d/report.csv < %d/log.txt", 0, sampleEcho, "",
            test::kSampleReport },
        { "log from standard input, a pipe", sample, [] {}, "- -o %d/report.csv < <(cat %d/log.txt)", 0, sampleEcho, "",
            test::kSampleReport },
        { "log from standard input, an error names it", test::cp949(u"[미나] 'Rose 1.5개' 기증 했습니다\r\n"), [] {},
            "- -o %d/report.csv < %d/log.txt", 1, test::textLines("미나>>Rose 1.5\n"),
            "donation-tally-cli: (standard input):1: ''1.5'' is not a valid integer value\n", std::nullopt },
        // "-o -": the report on standard output, the echo lines on standard error (or none).
        { "report to standard output", sample, [] {}, "%d/log.txt -o -", 0, test::kSampleReport, sampleEcho,
            std::nullopt },
        { "report to standard output, quiet", sample, [] {}, "%d/log.txt -o - --quiet", 0, test::kSampleReport, "",
            std::nullopt },
        { "report to standard output, from standard input", sample, [] {}, "- -o - -q < %d/log.txt", 0,
            test::kSampleReport, "", std::nullopt },
        { "a log and a report bigger than a pipe holds, through standard input and output", manyNames, [] {},
            "- -o - -q < <(cat %d/log.txt)", 0, manyNamesReport, "", std::nullopt },
        { "report appended to what standard output holds", sample, keep, "%d/log.txt -o - -q >> %d/report.csv", 0, "",
            "", "kept\n" + std::string(test::kSampleReport) },
        { "report to standard output whose reader goes away", manyNames, [] {},
            "%d/log.txt -o - -q | head -c 5; exit ${PIPESTATUS[0]}", 1, "NICK,",
            "donation-tally-cli: (standard output): Stream write error\n", std::nullopt, true },
        // The reader of the echo goes away: the echo stops, the report is written, the status is 0.
        { "echo reader goes away", many, [] {}, "%d/log.txt -o %d/report.csv | head -c 12; exit ${PIPESTATUS[0]}", 0,
            "미나>>Rose", "", manyReport, true },
        { "echo reader never reads", many, [] {}, "%d/log.txt -o %d/report.csv | true; exit ${PIPESTATUS[0]}", 0, "",
            "", manyReport, true },
        // Other failures of the echo still end the run.
        { "echo to a full device", sample, [] {}, "%d/log.txt -o %d/report.csv > /dev/full", 1, "",
            "donation-tally-cli: Cannot write to standard output\n", std::nullopt, true },
    };
    const auto withDir = [this](std::string text) {
        for (std::size_t at; (at = text.find("%d")) != std::string::npos;) {
            text.replace(at, 2, dir.path().string());
        }
        return text;
    };
    for (const auto& c : cases) {
        if (test::kWindows && c.posixAlone) {
            continue;
        }
        SCOPED_TRACE(c.label);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        test::writeBytes(dir / "log.txt", c.log);
        c.setUp();
        const CliResult result = run(withDir(c.arguments));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, test::textLines(withDir(c.err)));
        if (c.report) {
            EXPECT_EQ(test::readBytes(dir / "report.csv"), *c.report);
        } else {
            EXPECT_FALSE(fs::exists(dir / "report.csv"));
        }
        EXPECT_TRUE(test::readBytes(dir / "log.txt") == c.log) << "the log is as it was";
    }
}

// "-" is standard input itself, read on from where it stands: what the shell has already read is not
// read again, and a second "-" reads what is left, which is nothing.
TEST_F(CliTest, StandardInputIsReadFromWhereItStands)
{
    if (test::kWindows) {
        GTEST_SKIP() << "needs bash's groups of commands; Windows hands standard input over by its path";
    }
    // The shell reads the first line itself; the rest is the sample log.
    const std::string skipped = test::cp949(u"[하나] 'Rose 9개' 기증 했습니다\r\n");
    test::writeBytes(dir / "log.txt", skipped + test::readBytes(EXAMPLES_DIR "/sample-log.txt"));
    const std::string skip = "dd bs=" + std::to_string(skipped.size()) + " count=1 of=/dev/null status=none; ";
    const std::string cli = "'" CLI_PATH "' ";
    const std::string report = " -o " + path("report.csv");
    const struct {
        const char* label;
        std::string command;
    } cases[] = {
        { "a file, part read", "{ " + skip + cli + "-" + report + "; } < " + path("log.txt") },
        { "a file, part read, then - -", "{ " + skip + cli + "- -" + report + "; } < " + path("log.txt") },
        { "a pipe, part read, then - -", "{ " + skip + cli + "- -" + report + "; } < <(cat " + path("log.txt") + ")" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir / "report.csv");
        const CliResult result = test::runCommand(c.command, dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, test::kSampleEcho);
        EXPECT_EQ(test::readBytes(dir / "report.csv"), test::kSampleReport);
    }
}

#ifndef _WIN32

// A socket on standard input, which has no path to be opened by, is read like a pipe.
TEST_F(CliTest, ASocketOnStandardInputIsReadLikeAPipe)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const std::string log = test::readBytes(EXAMPLES_DIR "/sample-log.txt");
    ASSERT_EQ(::write(ends[0], log.data(), log.size()), static_cast<ssize_t>(log.size()));
    ::close(ends[0]);
    // The command's shell takes this process's standard input: the socket, for as long as it runs.
    const int standardInput = ::dup(STDIN_FILENO);
    ::dup2(ends[1], STDIN_FILENO);
    ::close(ends[1]);
    const CliResult result = run("- -o " + path("report.csv"));
    ::dup2(standardInput, STDIN_FILENO);
    ::close(standardInput);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, test::kSampleEcho);
    EXPECT_EQ(test::readBytes(dir / "report.csv"), test::kSampleReport);
}

#endif

// A report named without a folder, in the folder the command runs in, is replaced by a second run
// as by the first.
TEST_F(CliTest, AReportNamedWithoutAFolderIsReplaced)
{
    fs::copy_file(EXAMPLES_DIR "/sample-log.txt", dir / "log.txt");
    struct InFolder {
        explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
        ~InFolder() { fs::current_path(before); }
        const fs::path before = fs::current_path();
    } inFolder(dir.path());
    for (const char* which : { "first run", "second run" }) {
        SCOPED_TRACE(which);
        const CliResult result = run("log.txt -q -o s.csv");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(test::readBytes(dir / "s.csv"), test::kSampleReport);
    }
}

// A week's daily logs in one run: the same report as the logs joined by hand, whatever each is
// encoded in, "-" among them; an error names the log it is in and its line there.
TEST_F(CliTest, SeveralLogsAreTalliedAsOne)
{
    const std::u16string days[] = {
        u"[미나] 'Rose 5개' 기증 했습니다\r\n[준호] hi", // no line end at the end
        u"'Rose 2개' 기증 했습니다\r\n[미나] 'Star 1개' 기증 했습니다\r\n", // 준호's, carried on
        u"[하나] 'rose 3개' 기증 했습니다\r\n",
    };
    test::writeBytes(dir / "mon.txt", test::encodeLog(days[0], tally::LogEncoding::Utf16LE));
    test::writeBytes(dir / "tue.txt", test::cp949(days[1]));
    test::writeBytes(dir / "wed.txt", test::encodeLog(days[2], tally::LogEncoding::Utf8));
    test::writeBytes(dir / "joined.txt", test::cp949(days[0] + u"\r\n" + days[1] + days[2]));
    ASSERT_EQ(run(path("joined.txt") + " -o " + path("by-hand.csv")).status, 0);
    const std::string echo = test::textLines("미나>>Rose 5\n준호>>Rose 2\n미나>>Star 1\n하나>>rose 3\n");

    CliResult result = run(path("mon.txt") + " " + path("tue.txt") + " " + path("wed.txt") + " -o " + path("week.csv"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, echo);
    EXPECT_EQ(test::readBytes(dir / "week.csv"), test::readBytes(dir / "by-hand.csv"));
    EXPECT_EQ(test::readBytes(dir / "week.csv"),
        test::cp949(u"NICK,Rose,Star,SUM,\r\n미나,5,1,6,\r\n준호,2,0,2,\r\n하나,3,0,3,\r\n"));

    if (!test::kWindows) {
        result = run(path("mon.txt") + " - " + path("wed.txt") + " -o " + path("stdin.csv") + " < " + path("tue.txt"));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, echo);
        EXPECT_EQ(test::readBytes(dir / "stdin.csv"), test::readBytes(dir / "by-hand.csv"));
    }

    test::writeBytes(dir / "bad.txt", test::cp949(u"[하나] hi\r\n'Rose 1.5개' 기증 했습니다\r\n"));
    result = run(path("mon.txt") + " " + path("bad.txt") + " -o " + path("bad.csv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, test::textLines("미나>>Rose 5\n하나>>Rose 1.5\n"));
    EXPECT_EQ(result.err, test::textLines("donation-tally-cli: " + path("bad.txt") + ":2: ''1.5'' is not a valid integer value\n"));
    EXPECT_FALSE(fs::exists(dir / "bad.csv"));

    result = run(path("mon.txt") + " " + path("tue.txt") + " -o " + path("tue.txt"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, test::textLines("donation-tally-cli: " + path("tue.txt") + ": Cannot write the report over its own log \""
            + path("tue.txt") + "\"\n"));
    EXPECT_EQ(test::readBytes(dir / "tue.txt"), test::cp949(days[1]));
}

// Hangul in folder and file names, through the arguments, the files and the messages.
TEST_F(CliTest, HangulPathsWork)
{
    const std::filesystem::path folder = dir.path() / std::filesystem::path(u8"기부 로그");
    std::filesystem::create_directory(folder);
    test::writeBytes(folder / std::filesystem::path(u8"미나.txt"), test::cp949(u"[미나] 'Rose 5개' 기증 했습니다\r\n"));
    const auto utf8 = [](const std::filesystem::path& path) {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    };
    const std::string log = utf8(folder / std::filesystem::path(u8"미나.txt"));
    const std::string report = utf8(folder / std::filesystem::path(u8"보고서.csv"));
    CliResult result = run("'" + log + "' -o '" + report + "'");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, test::textLines("미나>>Rose 5\n"));
    EXPECT_EQ(test::readBytes(folder / std::filesystem::path(u8"보고서.csv")),
        "NICK,Rose,SUM,\r\n" + test::cp949(u"미나") + ",5,5,\r\n");

    const std::string missing = utf8(folder / std::filesystem::path(u8"하나.txt"));
    result = run("'" + missing + "' -o '" + report + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, test::textLines("donation-tally-cli: " + missing + ": Cannot open file \"" + missing + "\". "
            + test::systemTexts().noSuchFile + "\n"));
}

// On Windows, text written to a file or a pipe is in the console's output code page, without a
// console in the ANSI one (949 here, as on Korean Windows), so that type, more, findstr and
// PowerShell 5 read it; --utf8 keeps it UTF-8. Either way its echo lines end in CR LF, as Windows
// text does. "/?" asks for the help, which fits 80 columns.
TEST_F(CliTest, WindowsConventions)
{
    if (!test::kWindows) {
        GTEST_SKIP() << "Windows' code pages and its \"/?\"";
    }
    // Made from UTF-8 as such: a std::string would be taken in the ANSI code page.
    const std::u8string missingPath = (dir.path() / std::filesystem::path(u8"없는 로그.txt")).u8string();
    const std::string missing(missingPath.begin(), missingPath.end());
    const std::string cli = "'" CLI_PATH "' ";
    const std::string sample = "'" EXAMPLES_DIR "/sample-log.txt' -o " + path("r.csv");
    const CliResult echo = test::runCommand(cli + sample, dir.path());
    EXPECT_EQ(echo.status, 0);
    EXPECT_EQ(echo.out, test::cp949(tally::fromUtf8(test::textLines(test::kSampleEcho))));
    const CliResult failed = test::runCommand(cli + "'" + missing + "' -o " + path("r.csv"), dir.path());
    EXPECT_EQ(failed.status, 1);
    const std::string message = "donation-tally-cli: " + missing + ": Cannot open file \"" + missing + "\". "
        + test::systemTexts().noSuchFile + "\n";
    EXPECT_EQ(failed.err, test::cp949(tally::fromUtf8(test::textLines(message))));
    EXPECT_EQ(test::runCommand(cli + "--utf8 " + sample, dir.path()).out, test::textLines(test::kSampleEcho));

    const CliResult help = test::runCommand(cli + "/?", dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("Usage: donation-tally-cli [OPTIONS] LOG"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--utf8"), std::string::npos);
    std::size_t longest = 0;
    std::string words; // the help's words, each run of spaces and line ends made one space
    for (std::size_t at = 0, end; at < help.out.size(); at = end + 1) {
        end = std::min(help.out.find('\n', at), help.out.size());
        std::string line = help.out.substr(at, end - at);
        EXPECT_TRUE(end == help.out.size() || line.ends_with('\r')) << "a line of Windows text: " << line;
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        longest = std::max(longest, line.size());
        for (const char c : line + " ") {
            if (c != ' ' || (!words.empty() && words.back() != ' ')) {
                words += c;
            }
        }
    }
    EXPECT_LT(longest, 80u) << help.out;
    // Wrapped at spaces: no word is cut in two.
    EXPECT_NE(words.find("the echo lines then going to standard error"), std::string::npos) << help.out;
}

// cmd leaves "*" and "?" to the program, as Windows programs expand them themselves: a pattern is
// the files it matches in the order a person reads their names, a pattern that matches nothing is
// an error that names it, and messages and usage lines are Windows text like the echo lines.
TEST_F(CliTest, WindowsExpandsWildcardsInLogNames)
{
    if (!test::kWindows) {
        GTEST_SKIP() << "the shell expands them elsewhere";
    }
    // Paths made from UTF-8 as such: a std::string would be taken in the ANSI code page.
    const auto utf8Path = [&](const char8_t* name) {
        const std::u8string text = (dir.path() / std::filesystem::path(name)).u8string();
        return std::string(text.begin(), text.end());
    };
    const auto day = [&](const char8_t* name, int amount) {
        test::writeBytes(dir.path() / std::filesystem::path(name),
            test::cp949(u"[미나] 'Rose " + tally::fromUtf8(std::to_string(amount)) + u"개' 기증 했습니다\r\n"));
    };
    day(u8"채팅-10.txt", 10);
    day(u8"채팅-2.txt", 2);
    day(u8"채팅-1.txt", 1);
    day(u8"채팅-1.txt.bak", 99);
    std::filesystem::create_directory(dir.path() / std::filesystem::path(u8"채팅-3.txt"));
    const struct {
        const char* label;
        std::string logs;
        std::string echo;
    } rows[] = {
        { "star, in reading order", "'" + utf8Path(u8"채팅-*.txt") + "'", "미나>>Rose 1\n미나>>Rose 2\n미나>>Rose 10\n" },
        { "question mark, one character, case aside", "'" + utf8Path(u8"채팅-?.TXT") + "'",
            "미나>>Rose 1\n미나>>Rose 2\n" },
        { "beside a plain name", "'" + utf8Path(u8"채팅-1?.*") + "' '" + utf8Path(u8"채팅-2.txt") + "'",
            "미나>>Rose 10\n미나>>Rose 2\n" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const CliResult result = run(row.logs + " -o " + path("week.csv"));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, test::textLines(row.echo));
    }

    // Named as given, from the working folder.
    const CliResult none = run("없는-*.txt -o " + path("week.csv"));
    EXPECT_EQ(none.status, 1);
    const std::string prefix = "donation-tally-cli: 없는-*.txt: Cannot open file \"";
    const std::string suffix = "없는-*.txt\". " + test::systemTexts().noSuchFile + "\r\n";
    EXPECT_TRUE(none.err.starts_with(prefix) && none.err.ends_with(suffix)) << none.err;
    EXPECT_EQ(none.out, "");

    const CliResult usage = run("--bogus 채팅-1.txt -o " + path("week.csv"));
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("\r\n"), std::string::npos) << usage.err;
    EXPECT_EQ(usage.err.find_first_of('\n'), usage.err.find("\r\n") + 1) << usage.err;
}

// A log another program holds open for writing, as a game holds today's chat log, is read as it was
// when the run opened it, unless that program shares it with no reader; then the system's message
// and no report. (POSIX has no way to refuse a file to readers.)
TEST_F(CliTest, ALogHeldOpenForWritingIsReadUnlessItsWriterSharesNothing)
{
#ifndef _WIN32
    GTEST_SKIP() << "Windows' share modes";
#else
    const std::string log = test::cp949(u"[미나] 'Rose 5개' 기증 했습니다\r\n");
    const std::string later = test::cp949(u"[하나] 'Rose 3개' 기증 했습니다\r\n");
    for (const auto& [access, share] : { std::pair { "w", "rw" }, std::pair { "wd", "rwd" } }) {
        SCOPED_TRACE(std::string(access) + " shared " + share);
        test::writeBytes(dir / "log.txt", log);
        fs::remove(dir / "r.csv");
        test::LogHolder game(dir / "log.txt", access, share);
        game.append(later);
        const CliResult result = run(path("log.txt") + " -o " + path("r.csv"));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, test::textLines("미나>>Rose 5\n하나>>Rose 3\n"));
        EXPECT_EQ(test::readBytes(dir / "r.csv"),
            "NICK,Rose,SUM,\r\n" + test::cp949(u"미나") + ",5,5,\r\n" + test::cp949(u"하나") + ",3,3,\r\n");
    }

    fs::remove(dir / "r.csv");
    test::LogHolder game(dir / "log.txt", "w", "-");
    const CliResult result = run(path("log.txt") + " -o " + path("r.csv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, test::textLines("donation-tally-cli: " + path("log.txt") + ": Cannot open file \"" + path("log.txt") + "\". "
            + test::systemTexts().inUse + "\n"));
    EXPECT_FALSE(fs::exists(dir / "r.csv"));
#endif
}

// In cmd, "type log.txt | donation-tally-cli -" gives the log through a file that cmd holds open
// for writing (under Wine; Windows' own cmd gives a pipe): it is read all the same.
TEST_F(CliTest, ALogTypedIntoItInCmd)
{
    if (!test::kWindows) {
        GTEST_SKIP() << "cmd is Windows'";
    }
    fs::copy_file(EXAMPLES_DIR "/sample-log.txt", dir / "log.txt");
    const std::string cli = (test::programFolder() / CLI_PATH).string();
    const CliResult result = test::runCommand(
        "cmd /c 'type " + path("log.txt") + " | " + cli + " - -o " + path("report.csv") + kUtf8 + "'", dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, test::textLines(test::kSampleEcho));
    EXPECT_EQ(test::readBytes(dir / "report.csv"), test::kSampleReport);
}

// Fields a spreadsheet would run are written as text, unless a script asks for them raw.
TEST_F(CliTest, ReportFieldsAreGuardedUnlessRawIsAsked)
{
    test::writeBytes(dir / "log.txt", test::cp949(u"[@Mina] '=1+2 5개' 기증 했습니다\r\n"));
    CliResult result = run(path("log.txt") + " -q -o " + path("r.csv"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::readBytes(dir / "r.csv"), "NICK,\"'=1+2\",SUM,\r\n\"'@Mina\",5,5,\r\n");
    result = run(path("log.txt") + " -q --raw-fields -o " + path("r.csv"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::readBytes(dir / "r.csv"), "NICK,=1+2,SUM,\r\n@Mina,5,5,\r\n");
}
