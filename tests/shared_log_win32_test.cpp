// A log another program holds open for writing, as a game holds today's chat log while it runs:
// Windows lets the tool read it unless its writer shares it with no reader, and the tool reads the
// log as it was when opened. Another program, log-holder, holds the log, as the game would.

#include "tally/error.h"
#include "tally/io/input_file.h"
#include "tally/platform/files.h"
#include "tally/tally_run.h"
#include "tally/text.h"

#include "generated_log.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tally;

namespace {

const std::string kLog = test::cp949(u"[미나] 'Rose 5개' 기증 했습니다\r\n");
const std::string kLater = test::cp949(u"[하나] 'Rose 3개' 기증 했습니다\r\n");

std::string readAll(InputFile& file)
{
    std::string bytes;
    std::string block(7, '\0'); // small, so that the log is read in many steps
    for (std::size_t got; (got = file.read(block)) > 0;) {
        bytes.append(block, 0, got);
    }
    return bytes;
}

std::string message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return toUtf8(error.message());
    }
    return "(no error)";
}

} // namespace

// Whatever its writer shares it for, reading included, the log is read: as it was when opened,
// what the writer adds later left out.
TEST(SharedLog, AHeldLogIsReadAsItWasWhenOpened)
{
    const test::TempDir dir;
    for (const auto& [access, share] : { std::pair { "w", "r" }, std::pair { "w", "rw" }, std::pair { "wd", "rwd" } }) {
        SCOPED_TRACE(std::string(access) + " shared " + share);
        test::writeBytes(dir / "log.txt", kLog);
        test::LogHolder game(dir / "log.txt", access, share);
        game.append(kLater); // written while the game held it, before the tool opened it
        InputFile file(dir / "log.txt");
        game.append(kLater); // after
        EXPECT_EQ(file.sizeForReadsAt(), kLog.size() + kLater.size());
        EXPECT_EQ(readAll(file), kLog + kLater);
        std::string range(kLater.size(), '\0');
        file.readAt(kLog.size(), range);
        EXPECT_EQ(range, kLater);
    }
}

// A log found shorter than it was when opened has changed while it was read.
TEST(SharedLog, AHeldLogCutShortFailsTheRead)
{
    const test::TempDir dir;
    test::writeBytes(dir / "log.txt", kLog + kLater);
    test::LogHolder game(dir / "log.txt", "w", "rw");
    InputFile file(dir / "log.txt");
    game.truncate(kLog.size());
    const std::string expected = "The log changed while it was read: \"" + (dir / "log.txt").string() + "\"";
    EXPECT_EQ(message([&] { readAll(file); }), expected);
    EXPECT_EQ(message([&] {
        std::string range(kLater.size(), '\0');
        file.readAt(kLog.size(), range);
    }),
        expected);
}

// A writer that shares the log with no reader has it refused, in the system's words.
TEST(SharedLog, ALogItsWriterSharesWithNobodyIsRefused)
{
    const test::TempDir dir;
    test::writeBytes(dir / "log.txt", kLog);
    for (const char* share : { "-", "w", "wd" }) {
        SCOPED_TRACE(share);
        test::LogHolder game(dir / "log.txt", "w", share);
        EXPECT_EQ(message([&] { InputFile file(dir / "log.txt"); }),
            "Cannot open file \"" + (dir / "log.txt").string() + "\". " + test::systemTexts().inUse);
    }
}

namespace {

class LogRun : public RunFrontEnd {
public:
    LogRun(std::filesystem::path log, std::filesystem::path report)
        : m_log(std::move(log))
        , m_report(std::move(report))
    {
    }
    std::optional<std::vector<std::filesystem::path>> chooseLogFiles() override
    {
        return std::vector<std::filesystem::path> { m_log };
    }
    std::optional<std::filesystem::path> chooseReportFile() override { return m_report; }
    void appendEchoLine(std::u16string_view line) override { echo += toUtf8(line) + "\n"; }

    std::string echo;

private:
    std::filesystem::path m_log;
    std::filesystem::path m_report;
};

} // namespace

// A log big enough for the fast path, read in ranges by several workers, while the game holds it:
// the same echo and report as when nobody holds it.
TEST(SharedLog, AHeldLogTalliesAsAnyOther)
{
    const test::TempDir dir;
    test::writeBytes(dir / "log.txt", test::cp949(test::generatedDonationLog(20000)));
    ASSERT_GT(test::readBytes(dir / "log.txt").size(), 512u * 1024);
    const Codepage cp949 = Codepage::fromSetting("949");
    LogRun alone(dir / "log.txt", dir / "alone.csv");
    runTally(alone, cp949, { .threads = 2 });
    test::LogHolder game(dir / "log.txt", "w", "rw");
    LogRun held(dir / "log.txt", dir / "held.csv");
    runTally(held, cp949, { .threads = 2 });
    EXPECT_TRUE(held.echo == alone.echo);
    EXPECT_EQ(test::readBytes(dir / "held.csv"), test::readBytes(dir / "alone.csv"));
}
