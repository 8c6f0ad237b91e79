// Bad logs, bad report paths and bad settings, through the real command line: each gives its exact
// message and exit status, and a run that fails before its report is saved leaves the disk as it
// found it.

#include "test_support.h"

#include "tally/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include <span>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using test::kWindows;

namespace {

#ifdef _WIN32
void makeFifo(const fs::path&) { }
#else
void makeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }
#endif

const std::u16string kDonation = u"[미나] 'Rose 5개' 기증 했습니다\r\n";
const std::string kEcho = "미나>>Rose 5\n";
const std::string kHeaderOnly = "NICK,SUM,\r\n";
const std::string kOldReport = "an earlier report";

std::string minaGave5() { return "NICK,Rose,SUM,\r\n" + test::cp949(u"미나") + ",5,5,\r\n"; }

// Every path under a folder, with the contents of its files, to show that a failed run changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        entries[entry.path().string()] = entry.is_regular_file() ? test::readBytes(entry.path()) : "(not a file)";
    }
    return entries;
}

// Random bytes from a fixed seed, less those that end a line or the log, so the junk keeps to its
// own lines. It starts and ends with "." so that no junk byte pairs up with the line end beside it.
std::string junkBytes(std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes = ".";
    while (bytes.size() < 4000) {
        const auto c = static_cast<char>(random() & 0xFF);
        if (c != '\0' && c != '\r' && c != '\n') {
            bytes.push_back(c);
        }
    }
    return bytes + ".";
}

// The same in UTF-16 code units: lone surrogates, noncharacters and all.
std::u16string junkUnits(std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::u16string units = u".";
    while (units.size() < 2000) {
        const auto c = static_cast<char16_t>(random() & 0xFFFF);
        if (c != u'\0' && c != u'\r' && c != u'\n') {
            units.push_back(c);
        }
    }
    return units + u".";
}

std::string junkAroundADonation(tally::LogEncoding encoding)
{
    switch (encoding) {
    case tally::LogEncoding::Legacy:
        return junkBytes(1) + "\r\n" + test::cp949(kDonation) + junkBytes(2);
    case tally::LogEncoding::Utf8:
        return "\xEF\xBB\xBF" + junkBytes(3) + "\r\n" + test::encodeLog(kDonation, encoding).substr(3) + junkBytes(4);
    default:
        return test::encodeLog(junkUnits(5) + u"\r\n" + kDonation + junkUnits(6), encoding);
    }
}

class CliBadInputTest : public testing::Test {
protected:
    CliBadInputTest() { fs::create_directory(work); }

    // A hang is a failure too: timeout turns it into status 124 instead of stalling the suite.
    test::CommandResult run(const std::string& arguments, const std::string& environment = "")
    {
        // On Windows with --utf8, so that messages compare as UTF-8 everywhere.
        return test::runCommand(
            environment + " timeout 300 '" CLI_PATH "' " + arguments + (test::kWindows ? " --utf8" : ""), dir.path());
    }

    // "%w" in text stands for the work folder.
    std::string withWork(std::string text) const
    {
        for (std::size_t at; (at = text.find("%w")) != std::string::npos;) {
            text.replace(at, 2, work.string());
        }
        return text;
    }

    void runCases(std::span<const struct BadInput> cases);

    // The peak resident memory of a run of input with report, in KiB; its echo lines and report
    // must be echo and saved, compared as booleans so that a failure does not print megabytes.
    long peakOf(const std::string& input, const std::string& echo, const std::string& saved)
    {
        fs::remove(report);
        const fs::path peak = work / "peak.txt";
        const test::CommandResult result
            = run(input + " -o " + report.string(), "/usr/bin/time -f %M -o " + peak.string());
        EXPECT_EQ(result.status, 0) << input;
        EXPECT_TRUE(result.out == test::textLines(echo)) << input << ": " << result.out.size() << " bytes of echo";
        const std::string got = test::readBytes(report);
        EXPECT_TRUE(got == saved) << input << ": " << got.size() << " bytes of report";
        return std::stol(test::readBytes(peak));
    }

    test::TempDir dir;
    const fs::path work = dir / "work";
    const fs::path log = work / "log.txt";
    const fs::path report = work / "report.csv";
};

} // namespace

namespace {

struct BadInput {
    const char* label;
    std::function<void(const fs::path& work)> setUp;
    std::string arguments;
    std::string environment; // and whatever else the shell is to run first; with %w as in arguments
    int status;
    std::string out;
    std::string err;
    std::optional<std::string> report; // nullopt: the run failed and the work folder is as it was
};

std::function<void(const fs::path&)> logOf(std::string bytes)
{
    return [bytes](const fs::path& work) { test::writeBytes(work / "log.txt", bytes); };
}

std::function<void(const fs::path&)> folderAt(const char* name)
{
    return [name](const fs::path& work) {
        test::writeBytes(work / "log.txt", test::cp949(kDonation));
        fs::create_directory(work / name);
    };
}

// log.txt a FIFO, and source.txt what its writer is to write.
std::function<void(const fs::path&)> fifoAndSource(std::string bytes)
{
    return [bytes](const fs::path& work) {
        makeFifo(work / "log.txt");
        test::writeBytes(work / "source.txt", bytes);
    };
}

const std::string logAndReport = "%w/log.txt -o %w/report.csv";

} // namespace

void CliBadInputTest::runCases(std::span<const BadInput> cases)
{
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(work);
        fs::create_directory(work);
        test::writeBytes(report, kOldReport);
        c.setUp(work);
        const auto before = snapshot(work);

        const test::CommandResult result = run(withWork(c.arguments), withWork(c.environment));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, test::textLines(c.out));
        EXPECT_EQ(result.err, test::textLines(withWork(c.err)));
        if (c.report) {
            EXPECT_EQ(test::readBytes(report), *c.report);
        } else {
            EXPECT_EQ(snapshot(work), before);
        }
    }
}

TEST_F(CliBadInputTest, EachBadInputGivesItsMessageAndStatus)
{
    const std::string& isAFolder = test::systemTexts().isAFolder;
    const BadInput cases[] = {
        { "log is a folder", folderAt("folder"), "%w/folder -o %w/report.csv", "", 1, "",
            "donation-tally-cli: %w/folder: Cannot open file \"%w/folder\". " + isAFolder + "\n", std::nullopt },
        { "empty log", logOf(""), logAndReport, "", 0, "", "", kHeaderOnly },
        { "only a UTF-8 mark", logOf("\xEF\xBB\xBF"), logAndReport, "", 0, "", "", kHeaderOnly },
        { "only a UTF-16LE mark", logOf("\xFF\xFE"), logAndReport, "", 0, "", "", kHeaderOnly },
        { "only a UTF-16BE mark", logOf("\xFE\xFF"), logAndReport, "", 0, "", "", kHeaderOnly },
        // Its item key is empty and may point nowhere: the sanitizer build checks nothing reads it.
        { "donation line without apostrophes", logOf(test::cp949(u"[미나] 기증 했습니다\r\n")), logAndReport, "", 1,
            "미나>>\n", "donation-tally-cli: %w/log.txt:1: '''' is not a valid integer value\n", std::nullopt },
        { "NUL byte ends a CP949 log",
            logOf(test::cp949(kDonation) + '\0' + test::cp949(u"[하나] 'Rose 6개' 기증 했습니다\r\n")), logAndReport,
            "", 0, kEcho, "", minaGave5() },
        { "junk around a donation, CP949", logOf(junkAroundADonation(tally::LogEncoding::Legacy)), logAndReport, "", 0,
            kEcho, "", minaGave5() },
        { "junk around a donation, UTF-8", logOf(junkAroundADonation(tally::LogEncoding::Utf8)), logAndReport, "", 0,
            kEcho, "", minaGave5() },
        { "junk around a donation, UTF-16LE", logOf(junkAroundADonation(tally::LogEncoding::Utf16LE)), logAndReport, "",
            0, kEcho, "", minaGave5() },
        { "junk around a donation, UTF-16BE", logOf(junkAroundADonation(tally::LogEncoding::Utf16BE)), logAndReport, "",
            0, kEcho, "", minaGave5() },
        { "report is a folder", folderAt("folder"), "%w/log.txt -o %w/folder", "", 1, kEcho,
            "donation-tally-cli: %w/folder: Cannot create file \"%w/folder\". " + isAFolder + "\n", std::nullopt },
        { "empty --codepage", logOf(test::cp949(kDonation)), logAndReport + " --codepage ''", "", 1, "",
            "donation-tally-cli: Unknown code page \"\"\n", std::nullopt },
        { "empty DONATION_TALLY_CODEPAGE", logOf(test::cp949(kDonation)), logAndReport, "DONATION_TALLY_CODEPAGE=", 1,
            "", "donation-tally-cli: Unknown code page \"\" in DONATION_TALLY_CODEPAGE\n", std::nullopt },
    };
    runCases(cases);
}

// Files that only POSIX systems have, and bash's process substitution.
TEST_F(CliBadInputTest, PosixFilesGiveTheirMessagesAndStatus)
{
    if (kWindows) {
        GTEST_SKIP() << "needs /proc, FIFOs, /dev/full and bash, which Windows does not have";
    }
    const BadInput cases[] = {
        // Reading a process's memory at address 0 fails after the open went well.
        { "a read fails after the open", logOf(""), "/proc/self/mem -o %w/report.csv", "", 1, "",
            "donation-tally-cli: /proc/self/mem: Cannot read file \"/proc/self/mem\". Input/output error\n",
            std::nullopt },
        // A FIFO is read like a pipe: from when its writer comes to when it goes. The writers give
        // up after a while, so that a run that does not wait for them leaves nothing behind.
        { "log is a FIFO whose writer comes late", fifoAndSource(test::cp949(kDonation)), logAndReport,
            "(sleep 0.3; timeout 10 tee %w/log.txt < %w/source.txt > /dev/null) &", 0, kEcho, "", minaGave5() },
        { "log is a FIFO whose writer writes nothing", fifoAndSource(""), logAndReport,
            "(sleep 0.3; timeout 10 tee %w/log.txt < /dev/null > /dev/null) &", 0, "", "", kHeaderOnly },
        { "log is a pipe with data", logOf(test::cp949(kDonation)), "<(cat %w/log.txt) -o %w/report.csv", "", 0, kEcho,
            "", minaGave5() },
        { "report is a full device", logOf(test::cp949(kDonation)), "%w/log.txt -o /dev/full", "", 1, kEcho,
            "donation-tally-cli: /dev/full: Stream write error. No space left on device\n", std::nullopt },
    };
    runCases(cases);
}

// Running out of memory, here on an endless name from a pipe under a limit on the program's memory
// (a line is not held, but a name is), ends in the run's message and status, not in an abort and a
// core dump.
TEST_F(CliBadInputTest, OutOfMemoryIsAMessage)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    if (kWindows) {
        GTEST_SKIP() << "needs ulimit and bash";
    }
    const BadInput cases[] = {
        { "an endless name from a pipe", logOf(""),
            "- -o %w/report.csv < <(printf '][' && head -c 3000000000 /dev/zero | tr '\\0' x)", "ulimit -v 600000;", 1,
            "", "donation-tally-cli: (standard input): Out of memory\n", std::nullopt },
    };
    runCases(cases);
}

// A limit on file sizes (ulimit -f, in KiB) lower than the report: the save fails with the system's
// words, as on a full disk, and the old report stays with nothing beside it, rather than the
// process ending without a word.
TEST_F(CliBadInputTest, AFileSizeLimitFailsTheSave)
{
    if (kWindows) {
        GTEST_SKIP() << "needs ulimit and bash";
    }
    std::string manyNames; // a report of some 2 KiB
    for (int i = 0; i < 200; ++i) {
        manyNames += "[n" + std::to_string(i) + "] 'Rose 5" + test::cp949(u"개' 기증 했습니다\r\n");
    }
    const BadInput cases[] = {
        { "a report over the limit", logOf(manyNames), logAndReport + " -q", "ulimit -f 1;", 1, "",
            "donation-tally-cli: %w/report.csv: Stream write error. File too large\n", std::nullopt },
    };
    runCases(cases);
}

// One line of 100 MB without a line end arrives in a hundred blocks; it is held once, as a line
// must be, and tallied like any other.
TEST_F(CliBadInputTest, AnItemOfTenMegabytesInALineWithoutALineEnd)
{
    // Longer than every buffer and than the longest line held whole: the item is kept whole.
    const std::string item(10'000'000, 'A');
    test::writeBytes(log, test::cp949(u"[미나] '") + item + test::cp949(u" 5개' 기증 했습니다"));
    const test::CommandResult result = run(log.string() + " -o " + report.string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Compared as booleans: a failure should not print 10 MB.
    EXPECT_TRUE(result.out == test::textLines("미나>>" + item + " 5\n")) << result.out.size() << " bytes of echo";
    const std::string saved = test::readBytes(report);
    EXPECT_TRUE(saved == "NICK," + item + ",SUM,\r\n" + test::cp949(u"미나") + ",5,5,\r\n") << saved.size() << " bytes";
}

// A line of 100 MB without a line end, from a file and through a pipe: a donation at its start and
// chat after it give what the donation alone gives, and the run takes no more than 64 MB of memory
// beyond what a small log takes, as the rest of the line is dropped while it streams past.
TEST_F(CliBadInputTest, ALineOfAHundredMegabytesTakesLittleMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers hold on to freed memory for a while";
#endif
    if (kWindows) {
        GTEST_SKIP() << "needs /usr/bin/time and bash";
    }
    const fs::path small = work / "small.txt";
    test::writeBytes(small, test::cp949(kDonation));
    std::string line = test::cp949(u"[미나] 'Rose 5개' 기증 했습니다 ");
    const std::string chat = test::cp949(u"ㅋㅋ [x] 'hello' 12:03 ");
    line.reserve(100'000'000 + chat.size());
    while (line.size() < 100'000'000) {
        line += chat;
    }
    test::writeBytes(log, line);
    line = std::string();

    const long smallLog = peakOf(small.string(), kEcho, minaGave5());
    EXPECT_LT(peakOf(log.string(), kEcho, minaGave5()) - smallLog, 64 * 1024) << "from a file";
    EXPECT_LT(peakOf("- < <(cat " + log.string() + ")", kEcho, minaGave5()) - smallLog, 64 * 1024) << "through a pipe";
}

// What a long line keeps, its name or its item, is held about as often as the table needs it, not
// copied on its way from the line to the table, the echo line and the report: a name or item of
// 10 MB (20 MB as the table holds it, and as much again for its case key) takes no more than 64 MB
// beyond that, on the fast path from a file and through a pipe, and on the plain path.
TEST_F(CliBadInputTest, ALongItemOrNameTakesLittleMoreThanWhatTheTableKeeps)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers hold on to freed memory for a while";
#endif
    if (kWindows) {
        GTEST_SKIP() << "needs /usr/bin/time and bash";
    }
    const fs::path small = work / "small.txt";
    test::writeBytes(small, test::cp949(kDonation));
    const long smallLog = peakOf(small.string(), kEcho, minaGave5());

    constexpr std::size_t kUnits = 10'000'000;
    constexpr long kBoundKiB = 2 * 2 * static_cast<long>(kUnits) / 1024 + 64 * 1024;
    const std::string text(kUnits, 'A');
    const struct {
        const char* what;
        std::u16string before; // the line, without a line end, is before + text + after
        std::u16string after;
        bool name;
    } cases[] = {
        { "an item", u"[미나] '", u" 5개' 기증 했습니다", false },
        { "a name", u"[", u"] 'Rose 5개' 기증 했습니다", true },
    };
    // A code page that the fast path cannot learn, GB18030, takes the plain path.
    for (const std::string codepage : { "949", "gb18030" }) {
        const tally::Codepage encoding = tally::Codepage::fromSetting(codepage);
        const bool plain = codepage != "949";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (plain ? " on the plain path" : ""));
            test::writeBytes(log, encoding.encode(c.before) + text + encoding.encode(c.after));
            const std::string echo = c.name ? text + ">>Rose 5\n" : "미나>>" + text + " 5\n";
            const std::string saved = c.name
                ? encoding.encode(u"NICK,Rose,SUM,\r\n") + text + encoding.encode(u",5,5,\r\n")
                : encoding.encode(u"NICK,") + text + encoding.encode(u",SUM,\r\n미나,5,5,\r\n");
            const std::string option = " --codepage " + codepage;
            EXPECT_LT(peakOf(log.string() + option, echo, saved) - smallLog, kBoundKiB) << "from a file";
            if (!plain) {
                EXPECT_LT(peakOf("- < <(cat " + log.string() + ")" + option, echo, saved) - smallLog, kBoundKiB)
                    << "through a pipe";
            }
        }
    }
}

// Past 2 GiB and 2^31 lines, sizes, offsets and line numbers must all be 64-bit. Writing and reading
// such a file takes minutes, so it runs only when DONATION_TALLY_LARGE_TESTS is set.
TEST_F(CliBadInputTest, ALogPast2GiBAnd2To31Lines)
{
    if (std::getenv("DONATION_TALLY_LARGE_TESTS") == nullptr) {
        GTEST_SKIP() << "set DONATION_TALLY_LARGE_TESTS=1 to run it";
    }
    constexpr std::uint64_t kEmptyLines = (std::uint64_t(1) << 31) + 10;
    {
        std::ofstream out(log, std::ios::binary);
        out << test::cp949(kDonation);
        const std::string lineEnds(1 << 20, '\n');
        for (std::uint64_t left = kEmptyLines; left > 0;) {
            const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(left, lineEnds.size()));
            out.write(lineEnds.data(), static_cast<std::streamsize>(now));
            left -= now;
        }
        out << test::cp949(u"[하나] 'Rose 7개' 기증 했습니다\r\n");
        ASSERT_TRUE(out.good());
    }
    ASSERT_GT(fs::file_size(log), std::uint64_t(1) << 31);

    test::CommandResult result = run(log.string() + " -o " + report.string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, test::textLines(kEcho + "하나>>Rose 7\n"));
    EXPECT_EQ(test::readBytes(report),
        "NICK,Rose,SUM,\r\n" + test::cp949(u"미나") + ",5,5,\r\n" + test::cp949(u"하나") + ",7,7,\r\n");

    {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << test::cp949(u"[하나] 'Rose 1.5개' 기증 했습니다");
    }
    fs::remove(report);
    result = run(log.string() + " -o " + report.string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
        test::textLines("donation-tally-cli: " + log.string() + ":" + std::to_string(kEmptyLines + 3)
            + ": ''1.5'' is not a valid integer value\n"));
    EXPECT_FALSE(fs::exists(report));
}
