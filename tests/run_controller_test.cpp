// The windows' run controller, with no toolkit: a window of the test's own whose message queue
// is a list of work, handled on the test's thread.

#include "app/run_controller.h"

#include "tally/codepage.h"
#include "tally/error.h"
#include "tally/text.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

using window_rules::RunController;

namespace {

using Paths = std::vector<std::filesystem::path>;

class FakeWindow : public window_rules::RunWindow {
public:
    RunController controller { *this };
    std::optional<Paths> logs;
    std::optional<std::filesystem::path> report; // the save dialog's answer once reportAnswers are used
    std::deque<std::optional<std::filesystem::path>> reportAnswers;
    std::vector<std::filesystem::path> offeredNames; // the name each save dialog offered
    std::vector<std::u16string> saveErrors;
    std::vector<std::u16string> view;
    std::vector<std::string> events; // what the window was asked to do, in order
    int echoReadyPosts = 0;
    bool offThread = false; // something the window's thread alone may do was done on another
    std::function<void()> whileWaiting; // on the window's thread, between its messages
    std::function<void()> onEchoReady; // on the run's thread, as it asks the window to take a batch
    bool echoWaits = false; // the run waits until the window has taken each batch

    std::optional<Paths> chooseLogFiles() override
    {
        onWindowThread("open");
        return logs;
    }
    std::optional<std::filesystem::path> chooseReportFile(const std::filesystem::path& offered) override
    {
        onWindowThread("save");
        offeredNames.push_back(offered);
        if (!reportAnswers.empty()) {
            std::optional<std::filesystem::path> answer = reportAnswers.front();
            reportAnswers.pop_front();
            return answer;
        }
        return report;
    }
    void showSaveError(std::u16string_view message) override
    {
        onWindowThread("error box");
        saveErrors.emplace_back(message);
    }
    void appendEchoLine(std::u16string_view line) override
    {
        onWindowThread({});
        view.emplace_back(line);
    }
    void showBusy(bool busy) override { onWindowThread(busy ? "busy" : "idle"); }
    void showReading(bool reading) override
    {
        if (reading != m_reading) {
            onWindowThread(reading ? "reading" : "reading over");
        }
        m_reading = reading;
    }

    void callOnWindow(const std::function<void()>& work) override
    {
        bool done = false;
        post([&] {
            work();
            const std::lock_guard lock(m_mutex);
            done = true;
            m_doneChanged.notify_all();
        });
        std::unique_lock lock(m_mutex);
        m_doneChanged.wait(lock, [&] { return done; });
    }
    void postEchoReady() override
    {
        ++echoReadyPosts;
        if (onEchoReady) {
            onEchoReady();
        }
        if (echoWaits) {
            // However busy the machine, the window takes each batch before the run goes on.
            callOnWindow([this] { controller.handOver(); });
            return;
        }
        post([this] { controller.handOver(); });
    }
    void postRunEnded() override
    {
        post([this] { m_runEnded = true; });
    }
    void waitForRunEnd() override
    {
        m_runEnded = false;
        while (!m_runEnded) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_mutex);
                m_posted.wait_for(lock, std::chrono::milliseconds(1), [&] { return !m_queue.empty(); });
                if (!m_queue.empty()) {
                    work = std::move(m_queue.front());
                    m_queue.pop_front();
                }
            }
            if (work) {
                work();
            }
            if (whileWaiting) {
                whileWaiting();
            }
        }
    }

private:
    void onWindowThread(std::string event)
    {
        offThread = offThread || std::this_thread::get_id() != m_thread;
        if (!event.empty()) {
            events.push_back(std::move(event));
        }
    }

    void post(std::function<void()> work)
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
        m_posted.notify_all();
    }

    const std::thread::id m_thread = std::this_thread::get_id();
    bool m_reading = false;
    bool m_runEnded = false;
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::condition_variable m_doneChanged;
    std::deque<std::function<void()>> m_queue;
};

std::u16string donations(int count, std::u16string_view name)
{
    std::u16string log = u"[";
    log += name;
    log += u"]\r\n";
    for (int k = 1; k <= count; ++k) {
        log += u"'Rose ";
        log += tally::fromUtf8(std::to_string(k));
        log += u"개' 기증 했습니다\r\n";
    }
    return log;
}

class RunControllerTest : public testing::Test {
protected:
    test::TempDir dir;
    FakeWindow window;
    const tally::Codepage cp949 = tally::Codepage::fromSetting("949");
};

} // namespace

TEST_F(RunControllerTest, TheRunIsOnItsOwnThreadItsLinesHandedOverInOrderAndItsProgressShown)
{
    // Enough echo lines for several batches, in two logs.
    test::writeBytes(dir.path() / "mon.txt", test::cp949(donations(12000, u"미나")));
    test::writeBytes(dir.path() / "tue.txt", test::cp949(donations(12000, u"준호")));
    window.logs = Paths { dir.path() / "mon.txt", dir.path() / "tue.txt" };
    window.report = dir.path() / "week.csv";
    window.echoWaits = true;
    std::vector<std::uint32_t> steps;
    window.whileWaiting = [&] { steps.push_back(window.controller.progress().steps().value_or(0)); };

    EXPECT_EQ(window.controller.run(std::nullopt, cp949), RunController::Outcome::Done);

    EXPECT_FALSE(window.offThread) << "the window was asked something on the run's thread";
    EXPECT_EQ(window.events, (std::vector<std::string> { "busy", "open", "reading", "reading over", "save", "idle" }));
    ASSERT_EQ(window.view.size(), 24000u);
    EXPECT_EQ(window.view.front(), u"미나>>Rose 1");
    EXPECT_EQ(window.view[11999], u"미나>>Rose 12000");
    EXPECT_EQ(window.view.back(), u"준호>>Rose 12000");
    EXPECT_GE(window.echoReadyPosts, 2) << "handed over while the run went on, not only at its end";
    EXPECT_EQ(test::readBytes(dir.path() / "week.csv"),
        test::cp949(u"NICK,Rose,SUM,\r\n미나,72006000,72006000,\r\n준호,72006000,72006000,\r\n"));
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << "progress never goes back";
    EXPECT_EQ(window.controller.progress().steps(), window_rules::RunProgress::kSteps);
    EXPECT_FALSE(window.controller.isRunning());
}

TEST_F(RunControllerTest, ACancelEndsARunWithoutDonationsWithinABlockAndSavesNothing)
{
    // One donation first, long enough to be a batch of its own: the window is closed as its echo
    // line is handed over, whatever the load on the machine. No donation follows, so no echo line
    // gives the run a chance to see the cancel: its blocks must.
    std::u16string chat = u"[준호] '" + std::u16string(70000, u'x') + u" 1개' 기증 했습니다\r\n";
    for (int k = 0; k < 400000; ++k) {
        chat += u"[준호] 던전 가실 분? 오늘은 일찍 끝내요\r\n";
    }
    test::writeBytes(dir.path() / "big.txt", test::cp949(chat));
    window.logs = Paths { dir.path() / "big.txt" };
    window.report = dir.path() / "report.csv";
    window.onEchoReady = [&] { window.controller.cancel(); };

    EXPECT_EQ(window.controller.run(std::nullopt, cp949), RunController::Outcome::Cancelled);

    EXPECT_EQ(window.echoReadyPosts, 1);
    EXPECT_LT(window.controller.progress().steps().value_or(0), window_rules::RunProgress::kSteps * 3 / 4)
        << "ended within a block or so of the cancel";
    EXPECT_EQ(window.events, (std::vector<std::string> { "busy", "open", "reading", "reading over", "idle" }))
        << "no save dialog";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "report.csv"));
}

TEST_F(RunControllerTest, AnErrorEndsTheRunAfterItsEchoLinesAreInTheView)
{
    test::writeBytes(
        dir.path() / "bad.txt", test::cp949(u"[미나]\r\n'Rose 5개' 기증 했습니다\r\n'Rose 1x2개' 기증 했습니다\r\n"));
    window.logs = Paths { dir.path() / "bad.txt" };
    try {
        window.controller.run(std::nullopt, cp949);
        ADD_FAILURE() << "no error";
    } catch (const tally::Error& error) {
        EXPECT_EQ(error.message(), u"''1x2'' is not a valid integer value");
        EXPECT_EQ(window.view, (std::vector<std::u16string> { u"미나>>Rose 5", u"미나>>Rose 1x2" }));
        EXPECT_EQ(window.events.back(), "idle") << "the window takes input again before the error box";
    }
    EXPECT_FALSE(window.offThread);

    // Given logs need no open dialog; the next run is a whole new one.
    window.events.clear();
    window.view.clear();
    test::writeBytes(dir.path() / "good.txt", test::cp949(u"[미나] 'Rose 5개' 기증 했습니다\r\n"));
    window.report = dir.path() / "report.csv";
    EXPECT_EQ(window.controller.run(Paths { dir.path() / "good.txt" }, cp949), RunController::Outcome::Done);
    EXPECT_EQ(window.events, (std::vector<std::string> { "busy", "reading", "reading over", "save", "idle" }));
    EXPECT_EQ(window.view, (std::vector<std::u16string> { u"미나>>Rose 5" }));
}

// The save dialog offers the last report after a run that read logs, an empty name after the logs
// were cancelled (where Enter would replace it with a header), and a report that failed to save
// again, error box first, with the tally kept until it is saved or cancelled.
TEST_F(RunControllerTest, TheSaveDialogOffersTheLastReportAnEmptyNameOrTheSaveThatFailed)
{
    test::writeBytes(dir.path() / "mon.txt", test::cp949(u"[미나] 'Rose 5개' 기증 했습니다\r\n"));
    const std::filesystem::path weekly = dir.path() / "weekly.csv";
    const std::filesystem::path unwritable = dir.path() / "no" / "weekly.csv";
    const std::filesystem::path ownLog = dir.path() / "." / "mon.txt";
    const std::string report = test::cp949(u"NICK,Rose,SUM,\r\n미나,5,5,\r\n");
    const auto run = [&](std::optional<Paths> logs, std::deque<std::optional<std::filesystem::path>> answers) {
        window.logs = std::move(logs);
        window.reportAnswers = std::move(answers);
        window.report.reset();
        window.offeredNames.clear();
        window.saveErrors.clear();
        window.events.clear();
        return window.controller.run(std::nullopt, cp949);
    };

    EXPECT_EQ(run(Paths { dir.path() / "mon.txt" }, { weekly }), RunController::Outcome::Done);
    EXPECT_EQ(window.offeredNames, (std::vector<std::filesystem::path> { {} })) << "nothing chosen yet";
    EXPECT_EQ(test::readBytes(weekly), report);

    // Cancelled logs: the box is empty; cancelling the save then keeps last week's report.
    EXPECT_EQ(run(std::nullopt, { std::nullopt }), RunController::Outcome::Done);
    EXPECT_EQ(window.offeredNames, (std::vector<std::filesystem::path> { {} }));
    EXPECT_EQ(test::readBytes(weekly), report);

    // A run that read logs offers the last report again.
    EXPECT_EQ(run(Paths { dir.path() / "mon.txt" }, { std::nullopt }), RunController::Outcome::Done);
    EXPECT_EQ(window.offeredNames, (std::vector<std::filesystem::path> { weekly }));

    // Two saves that fail, each offered again on its own name, then one that goes through.
    std::filesystem::remove(weekly);
    EXPECT_EQ(run(Paths { dir.path() / "mon.txt" }, { unwritable, ownLog, weekly }), RunController::Outcome::Done);
    EXPECT_EQ(window.offeredNames, (std::vector<std::filesystem::path> { weekly, unwritable, ownLog }));
    ASSERT_EQ(window.saveErrors.size(), 2u);
    EXPECT_EQ(tally::toUtf8(window.saveErrors[0]),
        "Cannot create file \"" + unwritable.string() + "\". " + test::systemTexts().noSuchFolder);
    EXPECT_EQ(tally::toUtf8(window.saveErrors[1]),
        "Cannot write the report over its own log \"" + (dir.path() / "mon.txt").string() + "\"");
    EXPECT_EQ(window.events,
        (std::vector<std::string> { "busy", "open", "reading", "reading over", "save", "error box", "save", "error box",
            "save", "idle" }));
    EXPECT_EQ(test::readBytes(weekly), report) << "the tally was kept through the failures";

    // A failure then a cancel: nothing written, the run ends as a cancelled save does.
    EXPECT_EQ(run(Paths { dir.path() / "mon.txt" }, { unwritable, std::nullopt }), RunController::Outcome::Done);
    EXPECT_EQ(window.saveErrors.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}
