#include "app/run_controller.h"

#include "app/window_rules.h"

#include "tally/error.h"
#include "tally/tally_run.h"

#include <exception>
#include <thread>
#include <utility>

namespace window_rules {

namespace {

// Thrown on the run's thread at an echo line once the run is cancelled: with many donations the
// run ends there, before the core's next block.
struct RunCancelled { };

} // namespace

// The run's side, on its own thread: dialogs are asked of the window's thread and waited for; echo
// lines are gathered and handed over in batches, in order. The view's append never fails, so
// nothing about an echo line has to wait for the window.
class RunController::WorkerFrontEnd : public tally::RunFrontEnd {
public:
    WorkerFrontEnd(RunController& controller, std::optional<std::vector<std::filesystem::path>> given)
        : m_controller(controller)
        , m_window(controller.m_window)
        , m_given(std::move(given))
    {
    }

    std::optional<std::vector<std::filesystem::path>> chooseLogFiles() override
    {
        std::optional<std::vector<std::filesystem::path>> logs;
        onWindow([&] {
            logs = m_given ? m_given : m_window.chooseLogFiles();
            m_window.showReading(true);
        });
        m_logsRead = logs && !logs->empty();
        return logs;
    }

    std::optional<std::filesystem::path> chooseReportFile() override
    {
        // After a cancelled log the name box starts empty: two Enters would otherwise replace last
        // week's report with a header. A save that failed is offered again on its own name.
        const std::filesystem::path offered
            = m_failedSave ? *m_failedSave : m_logsRead ? m_controller.m_lastReport : std::filesystem::path();
        std::optional<std::filesystem::path> report;
        onWindow([&] {
            m_controller.handOver();
            m_window.showReading(false);
            // A run cancelled meanwhile saves nothing.
            if (!m_controller.m_cancelled) {
                report = m_window.chooseReportFile(offered);
            }
        });
        if (report) {
            m_controller.m_lastReport = *report;
        }
        return report;
    }

    bool retryFailedSave(const tally::Error& error) override
    {
        if (m_controller.m_cancelled) {
            return false;
        }
        const std::u16string message = failureText(std::make_exception_ptr(error));
        onWindow([&] { m_window.showSaveError(message); });
        m_failedSave = m_controller.m_lastReport;
        return true;
    }

    void readingLog(std::size_t index, std::size_t count) override { m_controller.m_progress.readingLog(index, count); }

    void logProgress(std::uint64_t bytesRead, std::uint64_t logBytes) override
    {
        m_controller.m_progress.logProgress(bytesRead, logBytes);
    }

    // A cancel ends the run within a block, whether or not its logs hold donations.
    bool stopRequested() override { return m_controller.m_cancelled; }

    void appendEchoLine(std::u16string_view line) override
    {
        if (m_controller.m_cancelled) {
            throw RunCancelled {};
        }
        if (m_controller.m_echo.add(line)) {
            m_window.postEchoReady();
        }
    }

private:
    // Runs work on the window's thread and waits for it; what it throws is thrown here.
    template <class Work> void onWindow(Work&& work)
    {
        std::exception_ptr failure;
        m_window.callOnWindow([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    RunController& m_controller;
    RunWindow& m_window;
    std::optional<std::vector<std::filesystem::path>> m_given;
    bool m_logsRead = false;
    std::optional<std::filesystem::path> m_failedSave;
};

RunController::Outcome RunController::run(
    std::optional<std::vector<std::filesystem::path>> given, const tally::Codepage& codepage)
{
    if (m_running) {
        return Outcome::Done;
    }
    // While the run's thread tallies, the window's thread goes on drawing and moving the window,
    // which takes no input, so that the run stays the only thing that happens.
    struct Busy {
        RunController& controller;
        explicit Busy(RunController& c)
            : controller(c)
        {
            controller.m_running = true;
            controller.m_cancelled = false;
            controller.m_progress.start();
            controller.m_window.showBusy(true);
        }
        ~Busy()
        {
            controller.m_window.showReading(false);
            controller.m_window.showBusy(false);
            controller.m_running = false;
        }
    } busy(*this);

    WorkerFrontEnd frontEnd(*this, std::move(given));
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            tally::runTally(frontEnd, codepage);
        } catch (...) {
            failure = std::current_exception();
        }
        m_window.postRunEnded();
    });
    try {
        m_window.waitForRunEnd();
    } catch (...) {
        // Not expected of a window's message loop; the run still ends before the thread goes.
        cancel();
        worker.join();
        throw;
    }
    worker.join();
    // The lines before an error are in the view before its error box.
    handOver();
    if (m_cancelled) {
        return Outcome::Cancelled;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return Outcome::Done;
}

void RunController::handOver()
{
    for (const std::u16string& line : m_echo.take()) {
        m_window.appendEchoLine(line);
    }
}

} // namespace window_rules
