/*
 * Runs the whole tally end to end: the tests write logs into a temporary folder, let a fake front
 * end answer the questions about files, call runTally, and compare the echoed lines, the progress
 * and the bytes of the saved report. Failures are expected as a thrown Error with a message and,
 * where they apply, a log and a line, while a cancel or a stop returns normally. The front end
 * keeps its records from run to run, so loops that check them start with a new one. The last test
 * drives JoinedLogs directly to check its block hook.
 */
#include "tally/engine/log_tally.h"
#include "tally/error.h"
#include "tally/io/byte_source.h"
#include "tally/tally_run.h"
#include "tally/testing/joined_logs_testing.h"
#include "tally/text.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tally;

namespace {

using Lines = std::vector<std::u16string>;

// Plays the user: a preset path is the answer to a question, and an unset one is a cancelled
// dialog.
class FakeFrontEnd : public RunFrontEnd {
public:
    std::optional<std::filesystem::path> log;
    std::optional<std::vector<std::filesystem::path>> logs; // asked first when set
    std::optional<std::filesystem::path> report;
    Lines echoes;
    // Counts cancelled questions too, which tells a run that ended before asking from one whose
    // question was refused.
    int reportAsked = 0;

    std::optional<std::vector<std::filesystem::path>> chooseLogFiles() override
    {
        if (logs) {
            return logs;
        }
        if (log) {
            return std::vector<std::filesystem::path> { *log };
        }
        return std::nullopt;
    }
    std::optional<std::filesystem::path> chooseReportFile() override
    {
        ++reportAsked;
        return report;
    }
    void appendEchoLine(std::u16string_view line) override { echoes.emplace_back(line); }

    // Progress as the run reported it: bytes read and the log's size, block by block.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    std::optional<std::size_t> stopAfterBlocks; // asks to stop once so many blocks are reported
    void logProgress(std::uint64_t bytesRead, std::uint64_t logBytes) override
    {
        progress.emplace_back(bytesRead, logBytes);
    }
    // The count is compared with >=, so 0 asks to stop before any block is reported, and 1 once
    // the first has been. Left unset, it never asks.
    bool stopRequested() override { return stopAfterBlocks && progress.size() >= *stopAfterBlocks; }
};

// A big log of chat without a single donation: nothing in it is ever echoed.
std::u16string chatWithoutDonations(std::size_t lines)
{
    std::u16string log;
    for (std::size_t k = 0; k < lines; ++k) {
        // In code page 949 a line takes 41 bytes, each Hangul syllable being two, so 400,000 lines
        // make 16,400,000 bytes and 20,000 make 820,000.
        log += u"[준호] 던전 가실 분? 오늘은 일찍 끝내요\r\n";
    }
    return log;
}

const std::u16string kSampleLog = u"[Mina] 안녕하세요\r\n"
                                  u"[Mina] 'Rose 1,200개' 기증 했습니다\r\n"
                                  u"[준호] 던전 가실 분?\r\n"
                                  u"[하나] 'rose 30개' 기증 했습니다\r\n"
                                  u"'Gold Star 15개' 기증 했습니다\r\n" // still 하나's: the name carries over
                                  u"[MINA] 'ROSE x1A개' 기증 했습니다\r\n";

class TallyRunTest : public testing::Test {
protected:
    // Each call overwrites the same two files and leaves their paths set in frontEnd, so a test
    // can call runTally again on the same log. Echoes pile up over the calls. An Error from the
    // run passes through to the test before the report is read.
    std::string runOn(std::u16string_view log, LogEncoding encoding = LogEncoding::Legacy)
    {
        test::writeBytes(dir / "log.txt", test::encodeLog(log, encoding));
        frontEnd.log = dir / "log.txt";
        frontEnd.report = dir / "report.csv";
        runTally(frontEnd, cp949);
        return test::readBytes(dir / "report.csv");
    }

    test::TempDir dir;
    FakeFrontEnd frontEnd;
    const Codepage cp949 = Codepage::fromSetting("949");
};

} // namespace

TEST_F(TallyRunTest, EchoesEveryDonationAndSavesTheReport)
{
    const std::string report = runOn(kSampleLog);
    // An echo spells name, item and amount as its own line does, so MINA and x1A appear here
    // although the report merges them into earlier spellings.
    EXPECT_EQ(frontEnd.echoes,
        (Lines {u"Mina>>Rose 1,200", u"하나>>rose 30", u"하나>>Gold Star 15", u"MINA>>ROSE x1A"}));
    // Mina's 1,200 and hexadecimal 1A add up to 1200 + 26 = 1226, and 하나's 30 and 15 to 45. An
    // item not given shows as 0, and 준호, who only spoke, has no row.
    EXPECT_EQ(report, test::cp949(u"NICK,Rose,Gold Star,SUM,\r\n"
                                  u"Mina,1226,0,1226,\r\n"
                                  u"하나,30,15,45,\r\n"));
}

TEST_F(TallyRunTest, EveryEncodingGivesTheSameReport)
{
    // The legacy run sets the standard. Since whole files are compared as bytes, the report's own
    // encoding must not follow the log's either.
    const std::string expected = runOn(kSampleLog);
    for (const LogEncoding encoding : {LogEncoding::Utf8, LogEncoding::Utf16LE, LogEncoding::Utf16BE}) {
        EXPECT_EQ(runOn(kSampleLog, encoding), expected) << static_cast<int>(encoding);
    }
}

TEST_F(TallyRunTest, DonationsBeforeAnyNameGetTheEmptyNamesOwnRow)
{
    // No bracketed name has come yet at the first line, so the current name is still empty: its
    // echo begins with >> and its row with a comma.
    const std::string report = runOn(u"'Rose 5개' 기증 했습니다\n[Mina] 'Rose 1개' 기증 했습니다\n");
    EXPECT_EQ(frontEnd.echoes, (Lines {u">>Rose 5", u"Mina>>Rose 1"}));
    EXPECT_EQ(report, "NICK,Rose,SUM,\r\n,5,5,\r\nMina,1,1,\r\n");
}

TEST_F(TallyRunTest, CancellingTheLogStillOffersTheHeader)
{
    // Neither log nor logs is set, so the question about logs is answered with nullopt, and the
    // run still goes on to ask for the report.
    frontEnd.report = dir / "report.csv";
    runTally(frontEnd, cp949);
    EXPECT_EQ(test::readBytes(dir / "report.csv"), "NICK,SUM,\r\n");
    EXPECT_TRUE(frontEnd.echoes.empty());
}

TEST_F(TallyRunTest, CancellingTheReportWritesNothing)
{
    test::writeBytes(dir / "log.txt", test::cp949(kSampleLog));
    frontEnd.log = dir / "log.txt";
    runTally(frontEnd, cp949);
    EXPECT_EQ(frontEnd.reportAsked, 1);
    EXPECT_EQ(frontEnd.echoes.size(), 4u);
    // A default directory iterator is the end, so this counts the folder's entries: log.txt alone,
    // with no report or temporary file left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(TallyRunTest, ABadAmountEndsTheRunAtItsLineWithNothingSaved)
{
    try {
        runOn(u"[Mina] 'Rose 5개' 기증 했습니다\n[Jun] hi\n[Jun] 'Rose 1.5개' 기증 했습니다\n[Hana] 'Rose 9개' 기증 했습니다\n");
        FAIL() << "the run did not fail";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), u"''1.5'' is not a valid integer value");
        EXPECT_EQ(error.line(), 3u);
    }
    // Jun's amount is echoed although it is the one that ends the run, so the echo comes before
    // the amount is judged. Hana's good donation on the next line is never reached.
    EXPECT_EQ(frontEnd.echoes, (Lines {u"Mina>>Rose 5", u"Jun>>Rose 1.5"}));
    EXPECT_EQ(frontEnd.reportAsked, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

TEST_F(TallyRunTest, AnUnreadableLogEndsTheRunBeforeTheReport)
{
    frontEnd.log = dir / "missing.txt";
    frontEnd.report = dir / "report.csv";
    try {
        runTally(frontEnd, cp949);
        FAIL() << "the run did not fail";
    } catch (const Error& error) {
        // The line stays unset, since the failure concerns the file and not a line in it.
        EXPECT_FALSE(error.line());
    }
    EXPECT_EQ(frontEnd.reportAsked, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
}

TEST_F(TallyRunTest, NamesAndItemsAreNotLimitedInNumber)
{
    // Past a thousand names and a hundred items, the tallies stay where they belong.
    std::u16string log;
    // The digit and two letters of a name count in mixed radix, 10 × 26 × 5 = 1300 possible names,
    // so all 1100 differ: 1099 gives n9fe. Items repeat after 676, so 676 gives itemAa again. Each
    // position keeps to one case, so ignoring case merges none of them.
    for (int name = 0; name < 1100; ++name) {
        const std::u16string item = u"item" + std::u16string(1, u'A' + name % 26) + std::u16string(1, u'a' + name / 26 % 26);
        log += u"[n" + std::u16string(1, u'0' + name % 10) + std::u16string(1, u'a' + name / 10 % 26)
            + std::u16string(1, u'a' + name / 260) + u"] '" + item + u" 1개' 기증 했습니다\n";
    }
    const std::string report = runOn(log);
    std::size_t lines = 0;
    for (std::size_t at = report.find("\r\n"); at != std::string::npos; at = report.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1 + 1100u);
    // 26 * 26 distinct items, each a column between NICK and SUM.
    const std::string header = report.substr(0, report.find("\r\n"));
    // NICK and SUM each have a comma after them as well, which gives 678 in all.
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 2 + 26 * 26);
    // Every name gave 1 once, so every line ends in a total of 1, the last one included.
    EXPECT_TRUE(report.ends_with(",1,\r\n"));
    // No name or item here has a hyphen, so one in the report could only be the sign of a negative
    // number.
    EXPECT_EQ(report.find("-"), std::string::npos);
}

TEST_F(TallyRunTest, EachRunStartsAfresh)
{
    const std::string first = runOn(kSampleLog);
    EXPECT_EQ(runOn(kSampleLog), first);
    // Four echoes from each run, kept by the same front end. The equal reports show that the
    // amounts, unlike the echoes, did not add up.
    EXPECT_EQ(frontEnd.echoes.size(), 8u);
}

// A report chosen as the log itself, however it is spelt or linked, would replace the only copy
// of the log: the run refuses it after the echo, before anything is written, and the log stays.
TEST_F(TallyRunTest, AReportThatIsTheLogItselfIsRefused)
{
    const std::string log = test::cp949(u"[Mina] 'Rose 5개' 기증 했습니다\r\n");
    test::writeBytes(dir / "log.txt", log);
    // The folder must exist for a path through sub and back to resolve on POSIX systems, and it
    // holds the last report below.
    std::filesystem::create_directory(dir / "sub");
    // A hard link is a full name of the file and resolves to nothing else, so comparing resolved
    // paths cannot find it; only the identity of the file can.
    std::filesystem::create_hard_link(dir / "log.txt", dir / "hard.txt");
    std::error_code noSymlinks; // Windows gives them to administrators only
    // With an error code the call does not throw. Where no link could be made, soft.txt is absent
    // and the loop skips that row.
    std::filesystem::create_symlink(dir / "log.txt", dir / "soft.txt", noSymlinks);
    const struct {
        const char* label;
        std::filesystem::path report;
    } spellings[] = {
        { "the same path", dir / "log.txt" },
        { "through another folder", dir / "sub" / ".." / "." / "log.txt" },
        { "a hard link", dir / "hard.txt" },
        { "a symbolic link", dir / "soft.txt" },
    };
    for (const auto& spelling : spellings) {
        if (!std::filesystem::exists(spelling.report)) {
            continue;
        }
        SCOPED_TRACE(spelling.label);
        frontEnd = FakeFrontEnd();
        frontEnd.log = dir / "log.txt";
        frontEnd.report = spelling.report;
        try {
            runTally(frontEnd, cp949);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), "Cannot write the report over its own log \"" + (dir / "log.txt").string() + "\"");
        }
        EXPECT_EQ(frontEnd.echoes, Lines { u"Mina>>Rose 5" });
        EXPECT_EQ(test::readBytes(dir / "log.txt"), log);
    }
    // Another file beside it is no log of this run.
    frontEnd = FakeFrontEnd();
    frontEnd.log = dir / "log.txt";
    // It has the log's file name in another folder and does not exist yet, so the check must
    // neither go by the name alone nor fail on a missing file.
    frontEnd.report = dir / "sub" / "log.txt";
    runTally(frontEnd, cp949);
    EXPECT_EQ(test::readBytes(dir / "log.txt"), log);
}

// Names and items a chat member typed to look like formulas reach the report as text; the
// command line's switch for raw fields writes them as they are.
TEST_F(TallyRunTest, ReportFieldsAreGuardedUnlessRawIsAsked)
{
    const std::u16string log = u"[=1+1] '@cmd 5개' 기증 했습니다\r\n";
    EXPECT_EQ(runOn(log), test::cp949(u"NICK,\"'@cmd\",SUM,\r\n\"'=1+1\",5,5,\r\n"));
    // The paths set by runOn are still in frontEnd, so this run reads the same log and replaces
    // the guarded report.
    runTally(frontEnd, cp949, { .rawReportFields = true });
    EXPECT_EQ(test::readBytes(dir / "report.csv"), test::cp949(u"NICK,@cmd,SUM,\r\n=1+1,5,5,\r\n"));
}

// Several logs are one log in the order given: each in its own encoding, the end of one ending
// its last line, the current name going on into the next. An error names the log it is in (one
// log's too, for the window to say where), and
// its line counts from that log's first line, as a user looking into that file would count.
TEST_F(TallyRunTest, SeveralLogsAreOneLog)
{
    // The last line has no line break. Were the two files simply run together, Jun's line would
    // swallow the first donation of tue.txt, which is to be credited to Jun.
    test::writeBytes(dir / "mon.txt", test::encodeLog(u"[Mina] 'Rose 5개' 기증 했습니다\r\n[Jun] hi", LogEncoding::Utf16LE));
    test::writeBytes(dir / "tue.txt", test::cp949(u"'Rose 2개' 기증 했습니다\r\n[Mina] 'Star 1개' 기증 했습니다"));
    test::writeBytes(dir / "empty.txt", "");
    test::writeBytes(dir / "wed.txt", test::encodeLog(u"[하나] 'rose 3개' 기증 했습니다\n", LogEncoding::Utf8));
    test::writeBytes(dir / "bad.txt", test::cp949(u"[하나] hi\n\n'Rose 1.5개' 기증 했습니다\n"));
    frontEnd.logs = {dir / "mon.txt", dir / "tue.txt", dir / "empty.txt", dir / "wed.txt"};
    frontEnd.report = dir / "week.csv";
    runTally(frontEnd, cp949);
    EXPECT_EQ(frontEnd.echoes, (Lines {u"Mina>>Rose 5", u"Jun>>Rose 2", u"Mina>>Star 1", u"하나>>rose 3"}));
    // Columns stand in the order in which items first appear over all the logs, and the rose of
    // wed.txt joins the Rose of mon.txt.
    EXPECT_EQ(test::readBytes(dir / "week.csv"), test::cp949(u"NICK,Rose,Star,SUM,\r\nMina,5,1,6,\r\nJun,2,0,2,\r\n하나,3,0,3,\r\n"));

    const struct {
        const char* label;
        std::vector<std::filesystem::path> logs;
        std::filesystem::path report;
        std::u16string message;
        // Compared as an optional, so nullopt demands that the error name no log, as when the
        // report is what was refused.
        std::optional<std::filesystem::path> log;
        std::optional<std::uint64_t> line;
    } failures[] = {
        {"a bad amount in the second log", {dir / "mon.txt", dir / "bad.txt"}, dir / "r.csv",
            u"''1.5'' is not a valid integer value", dir / "bad.txt", 3},
        {"one log names it too", {dir / "bad.txt"}, dir / "r.csv", u"''1.5'' is not a valid integer value",
            dir / "bad.txt", 3},
        {"a missing log", {dir / "mon.txt", dir / "gone.txt"}, dir / "r.csv",
            u"Cannot open file \"" + pathText(dir / "gone.txt") + u"\". " + fromUtf8(test::systemTexts().noSuchFile),
            dir / "gone.txt", std::nullopt},
        {"the report over the second log", {dir / "mon.txt", dir / "tue.txt"}, dir / "tue.txt",
            u"Cannot write the report over its own log \"" + pathText(dir / "tue.txt") + u"\"", std::nullopt,
            std::nullopt},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.label);
        // Taken before every run, because the last row offers tue.txt itself as the report and its
        // bytes must survive the refusal.
        const std::string tuesday = test::readBytes(dir / "tue.txt");
        frontEnd = FakeFrontEnd();
        frontEnd.logs = failure.logs;
        frontEnd.report = failure.report;
        try {
            runTally(frontEnd, cp949);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), failure.message);
            EXPECT_EQ(error.log(), failure.log);
            EXPECT_EQ(error.line(), failure.line);
        }
        EXPECT_EQ(test::readBytes(dir / "tue.txt"), tuesday);
    }
}

TEST_F(TallyRunTest, ProgressGoesBlockByBlockToTheLogsSize)
{
    test::writeBytes(dir / "big.txt", test::cp949(chatWithoutDonations(400'000)));
    const std::uint64_t size = std::filesystem::file_size(dir / "big.txt");
    frontEnd.log = dir / "big.txt";
    frontEnd.report = dir / "report.csv";
    runTally(frontEnd, cp949);
    // An assertion that ends the test, since back() below needs a list that is not empty.
    ASSERT_GT(frontEnd.progress.size(), 2u) << "several blocks of a log of " << size << " bytes";
    EXPECT_EQ(frontEnd.progress.back(), std::pair(size, size));
    // The pairs compare by bytes read first, so the count may stand still but never go back.
    EXPECT_TRUE(std::is_sorted(frontEnd.progress.begin(), frontEnd.progress.end()));
}

TEST_F(TallyRunTest, AStopEndsTheRunWithinABlockWithNothingSaved)
{
    // No donation, so no echo line gives the run a chance to stop: only its blocks do.
    test::writeBytes(dir / "big.txt", test::cp949(chatWithoutDonations(400'000)));
    const std::uint64_t size = std::filesystem::file_size(dir / "big.txt");
    for (const std::size_t stopAfter : { 0u, 1u }) {
        SCOPED_TRACE(stopAfter);
        frontEnd = FakeFrontEnd();
        // The same log is given twice, so a stop that ended only the current log would show as
        // further progress from the second.
        frontEnd.logs = { dir / "big.txt", dir / "big.txt" };
        frontEnd.report = dir / "report.csv";
        frontEnd.stopAfterBlocks = stopAfter;
        runTally(frontEnd, cp949);
        EXPECT_EQ(frontEnd.progress.size(), stopAfter);
        if (!frontEnd.progress.empty()) {
            EXPECT_LT(frontEnd.progress.back().first, size / 2) << "ended after a block, not at the end";
        }
        EXPECT_EQ(frontEnd.reportAsked, 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "report.csv"));
    }
}

// Each way the core reads a log asks its block hook between blocks, so that a stop is seen there.
TEST(BlockHook, EveryPathIsStoppedWithinABlock)
{
    const Codepage cp949 = Codepage::fromSetting("949");
    const std::string log = test::cp949(chatWithoutDonations(20'000));
    test::TempDir dir;
    test::writeBytes(dir.path() / "log.txt", log);
    // A type of its own, so that no other failure can pass for the stop.
    struct Stop { };
    constexpr std::size_t kBlock = 16 * 1024;
    const struct {
        const char* label;
        bool plainPath;
        bool fromFile;
        unsigned threads;
    } rows[] = {
        { "plain path, file", true, true, 1 },
        { "fast path, file ranges", false, true, 1 },
        { "fast path, file ranges on workers", false, true, 3 },
        { "fast path, a stream", false, false, 1 },
        { "fast path, a stream on workers", false, false, 3 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        TallyOptions options;
        options.tuning.plainPath = row.plainPath;
        // All three sizes are far below the log's 820,000 bytes, so a stop after a block or two is
        // easily told from a read to the end.
        options.tuning.readBytes = kBlock;
        options.tuning.rangeBytes = kBlock;
        options.tuning.blockBytes = kBlock;
        options.threads = row.threads;
        options.tuning.smallLegacyLogBytes = 1;
        std::vector<std::uint64_t> seen;
        options.onBlock = [&](std::uint64_t bytesRead, std::uint64_t) {
            seen.push_back(bytesRead);
            // A call with nothing read yet is let through, so that the stop falls after real
            // reading. The count is stored before the throw, which makes seen.back() the place of
            // the stop.
            if (bytesRead > 0) {
                throw Stop {};
            }
        };
        JoinedLogs joined(
            cp949, [](std::u16string_view) {}, options);
        MemorySource memory(log);
        // The exception has to reach the caller unchanged, also in the rows with three threads.
        EXPECT_THROW(row.fromFile ? joined.addFile(dir.path() / "log.txt") : JoinedLogsTesting::addSource(joined, memory), Stop);
        ASSERT_FALSE(seen.empty());
        // Two blocks are 32,768 bytes, which leaves room for one block beyond the first.
        EXPECT_LE(seen.back(), 2 * kBlock) << "of " << log.size();
    }
}
