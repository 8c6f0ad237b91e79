#pragma once

#include "app/echo_hand_over.h"
#include "app/run_progress.h"

#include "tally/codepage.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace window_rules {

// What a run needs of the window that shows it. The controller calls the first group on the
// window's thread; the window implements the second group with its own toolkit's way of reaching
// that thread.
class RunWindow {
public:
    virtual ~RunWindow() = default;

    // On the window's thread: the logs the user chooses in the open dialog; nullopt when cancelled.
    virtual std::optional<std::vector<std::filesystem::path>> chooseLogFiles() = 0;
    // On the window's thread: where the user saves the report; nullopt when cancelled. The dialog
    // offers the name given; an empty one leaves its name box empty.
    virtual std::optional<std::filesystem::path> chooseReportFile(const std::filesystem::path& offered) = 0;
    // On the window's thread: the error box for a save that failed; the run goes on to offer the
    // save again.
    virtual void showSaveError(std::u16string_view message) = 0;
    // On the window's thread: one echo line into the log view.
    virtual void appendEchoLine(std::u16string_view line) = 0;
    // On the window's thread: a run starts (true) or is over (false). The window takes no input
    // meanwhile; the view gathers the run's lines and shows them when it is over.
    virtual void showBusy(bool busy) = 0;
    // On the window's thread: the logs are being read (true), or the run now waits for the user or
    // is over (false). The wait cursor, and progress where the window shows it.
    virtual void showReading(bool reading) = 0;

    // From the run's thread: runs work on the window's thread and waits until it is done.
    virtual void callOnWindow(const std::function<void()>& work) = 0;
    // From the run's thread, without waiting: the window's thread is to call
    // RunController::handOver() soon.
    virtual void postEchoReady() = 0;
    // From the run's thread, without waiting: the run is over, and waitForRunEnd() is to return.
    virtual void postRunEnded() = 0;
    // On the window's thread: handles the window's messages, as its main loop would, until the
    // run's postRunEnded() has been handled.
    virtual void waitForRunEnd() = 0;
};

// One run of the window, from choosing the logs to saving the report: the tally on a thread of its
// own while the window's thread goes on drawing; the echo lines handed over in batches, in order;
// a cancel seen within a block of the log; how far the run has come; which name the save dialog
// offers, and a failed save offered again until it is saved or cancelled. Each window only draws,
// answers its dialogs and reaches its own thread.
class RunController {
public:
    enum class Outcome { Done, Cancelled };

    explicit RunController(RunWindow& window)
        : m_window(window)
    {
    }

    // On the window's thread: one run, returning when it is over. given: the logs, or nullopt to
    // ask the window for them. Throws what ended the run, after the echo lines before it are in
    // the view; Cancelled when cancel() was called meanwhile, whatever ended the run then. A call
    // while a run is under way does nothing (Done).
    Outcome run(std::optional<std::vector<std::filesystem::path>> given, const tally::Codepage& codepage);

    // On the window's thread: the run saves nothing and ends within a block of its log.
    void cancel() { m_cancelled = true; }

    bool isRunning() const { return m_running; }
    bool isCancelled() const { return m_cancelled; }

    // On the window's thread: the echo lines gathered so far go into the view.
    void handOver();

    // Any thread: how far the run has come.
    const RunProgress& progress() const { return m_progress; }

private:
    class WorkerFrontEnd;

    RunWindow& m_window;
    // The report last chosen, which the save dialog offers again after a run that read logs.
    std::filesystem::path m_lastReport;
    bool m_running = false;
    std::atomic<bool> m_cancelled = false;
    EchoHandOver m_echo;
    RunProgress m_progress;
};

} // namespace window_rules
