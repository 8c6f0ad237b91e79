// The command line end to end: the real executable, its output streams, its exit status and the
// report it leaves on disk.

#include "sample_log.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using CliResult = test::CommandResult;

class CliTest : public testing::Test {
protected:
    CliResult run(const std::string& arguments, const std::string& environment = "")
    {
        return test::runCommand(environment + " '" CLI_PATH "' " + arguments, dir.path());
    }

    std::string path(std::string_view name) { return (dir / name).string(); }

    test::TempDir dir;
};

} // namespace

TEST_F(CliTest, TalliesTheSampleLog)
{
    const CliResult result = run("'" EXAMPLES_DIR "/sample-log.txt' -o " + path("report.csv"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, test::kSampleEcho);
    EXPECT_EQ(test::readBytes(dir / "report.csv"), test::kSampleReport);
}

TEST_F(CliTest, AFailedRunKeepsItsEchoesAndTouchesNoReport)
{
    test::writeBytes(dir / "log.txt", test::cp949(u"[미나] 'Rose 5개' 기증 했습니다\r\n[준호] 'Rose 1.5개' 기증 했습니다\r\n"));
    test::writeBytes(dir / "old.csv", "keep me");
    const CliResult result = run(path("log.txt") + " -o " + path("old.csv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "미나>>Rose 5\n준호>>Rose 1.5\n");
    EXPECT_EQ(result.err, "donation-tally-cli: " + path("log.txt") + ":2: ''1.5'' is not a valid integer value\n");
    EXPECT_EQ(test::readBytes(dir / "old.csv"), "keep me");
}

TEST_F(CliTest, FileErrorsNameThePath)
{
    CliResult result = run(path("missing.txt") + " -o " + path("r.csv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "donation-tally-cli: " + path("missing.txt") + ": Cannot open file \"" + path("missing.txt")
            + "\". " + test::systemTexts().noSuchFile + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "r.csv"));

    test::writeBytes(dir / "log.txt", "");
    result = run(path("log.txt") + " -o " + path("no/r.csv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "donation-tally-cli: " + path("log.txt") + ": Cannot create file \"" + path("no/r.csv")
            + "\". " + test::systemTexts().noSuchFolder + "\n");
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
        EXPECT_EQ(result.out, "Ren\xC3\xA9>>Rose 5\n");
        EXPECT_EQ(test::readBytes(dir / "r.csv"), "NICK,Rose,SUM,\r\nRen\xC3\xA9,5,5,\r\n");
    }

    result = run(path("log.txt") + " -o " + path("r.csv") + " --codepage bogus");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "donation-tally-cli: " + path("log.txt") + ": Unknown code page \"bogus\"\n");

    result = run(path("log.txt") + " -o " + path("r.csv"), "DONATION_TALLY_CODEPAGE=bogus");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
        "donation-tally-cli: " + path("log.txt") + ": Unknown code page \"bogus\" in DONATION_TALLY_CODEPAGE\n");
}

TEST_F(CliTest, EchoesAreUtf8WithLoneSurrogatesReplaced)
{
    std::u16string log = u"[Mina] '\U0001F339 5개' 기증 했습니다\n[Mina] 'Rose 5\U0001F339' 기증 했습니다\n";
    test::writeBytes(dir / "log.txt", test::encodeLog(log, tally::LogEncoding::Utf16LE));
    const CliResult result = run(path("log.txt") + " -o " + path("r.csv"));
    EXPECT_EQ(result.out, "Mina>>\xF0\x9F\x8C\xB9 5\nMina>>Rose 5\xEF\xBF\xBD\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "donation-tally-cli: " + path("log.txt") + ":2: ''5\xEF\xBF\xBD'' is not a valid integer value\n");
}

TEST_F(CliTest, UsageErrorsHelpAndVersion)
{
    const struct {
        std::string arguments;
        int status;
        std::string inOut;
        std::string inErr;
    } cases[] = {
        {"", 2, "", "LOG is required"},
        {"log.txt", 2, "", "--output is required"},
        {"log.txt -o r.csv --no-such-option", 2, "", "--no-such-option"},
        {"a.txt b.txt -o r.csv", 2, "", "b.txt"},
        {"--help", 0, "Usage: donation-tally-cli [OPTIONS] LOG", ""},
        {"--version", 0, "donation-tally-cli 1.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.out.find(c.inOut), std::string::npos) << result.out;
        EXPECT_NE(result.err.find(c.inErr), std::string::npos) << result.err;
    }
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
    EXPECT_EQ(result.out, "미나>>Rose 5\n");
    EXPECT_EQ(test::readBytes(folder / std::filesystem::path(u8"보고서.csv")),
        "NICK,Rose,SUM,\r\n" + test::cp949(u"미나") + ",5,5,\r\n");

    const std::string missing = utf8(folder / std::filesystem::path(u8"하나.txt"));
    result = run("'" + missing + "' -o '" + report + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "donation-tally-cli: " + missing + ": Cannot open file \"" + missing + "\". "
            + test::systemTexts().noSuchFile + "\n");
}

// Windows refuses to share a log with a program that has it open for writing; POSIX cannot refuse.
TEST_F(CliTest, ALogHeldOpenForWritingIsRefused)
{
    if (!test::kWindows) {
        GTEST_SKIP() << "POSIX has no way to refuse a file to writers";
    }
    test::writeBytes(dir / "log.txt", test::cp949(u"[미나] 'Rose 5개' 기증 했습니다\r\n"));
    std::ofstream writer(dir / "log.txt", std::ios::binary | std::ios::app);
    ASSERT_TRUE(writer);
    const CliResult result = run(path("log.txt") + " -o " + path("r.csv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "donation-tally-cli: " + path("log.txt") + ": Cannot open file \"" + path("log.txt") + "\". "
            + test::systemTexts().inUse + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "r.csv"));
}
