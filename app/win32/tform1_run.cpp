// The main window's side of a run: what the run controller asks of it, on the window's thread
// or posted to it.

#include "app/win32/tform1.h"

#include "tally/codepage.h"

#include <utility>

void TForm1::run(std::optional<std::vector<std::wstring>> given)
{
    if (m_controller.isRunning()) {
        return;
    }
    // Read at every run, so a bad setting is reported like any other error of the run.
    const tally::Codepage codepage = tally::Codepage::system();
    std::optional<std::vector<std::filesystem::path>> logs;
    if (given) {
        logs.emplace(given->begin(), given->end());
    }
    if (m_controller.run(std::move(logs), codepage) == window_rules::RunController::Outcome::Cancelled) {
        // Closed during the run: the window now closes, with nothing saved.
        PostMessageW(m_handle, WM_CLOSE, 0, 0);
    }
}

void TForm1::showBusy(bool busy)
{
    // The run's echo lines go into the view together when it ends, by success or by error, so the
    // error box shows above the lines that led to it.
    if (busy) {
        m_focusBeforeRun = GetFocus();
        RichEdit2->beginAppending();
    } else {
        RichEdit2->endAppending();
    }
    EnableWindow(Button1, !busy);
    EnableWindow(RichEdit2->handle(), !busy);
    if (!busy && m_focusBeforeRun != nullptr && IsWindow(m_focusBeforeRun)) {
        SetFocus(m_focusBeforeRun);
    }
}

void TForm1::showReading(bool reading)
{
    setWaitCursor(reading);
    showProgress(reading);
}

void TForm1::appendEchoLine(std::u16string_view line) { RichEdit2->appendLine(line); }

void TForm1::callOnWindow(const std::function<void()>& work)
{
    SendMessageW(m_handle, kCallMessage, 0, reinterpret_cast<LPARAM>(&work));
}

void TForm1::postEchoReady() { PostMessageW(m_handle, kEchoMessage, 0, 0); }

void TForm1::postRunEnded() { PostMessageW(m_handle, kRunEndedMessage, 0, 0); }

void TForm1::waitForRunEnd()
{
    // The window's messages, as the main loop would handle them, until the run has ended.
    m_runEnded = false;
    std::optional<int> quit;
    MSG message;
    while (!m_runEnded) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            quit = static_cast<int>(message.wParam); // for the main loop, once the run is over
            continue;
        }
        if (got < 0) {
            break;
        }
        if (!IsDialogMessageW(m_handle, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (quit) {
        PostQuitMessage(*quit);
    }
}

void TForm1::setWaitCursor(bool on)
{
    m_waitCursor = on;
    POINT cursor;
    // The cursor changes at once where it stands over the window, not at the mouse's next move.
    if (GetCursorPos(&cursor) && WindowFromPoint(cursor) != nullptr
        && (WindowFromPoint(cursor) == m_handle || IsChild(m_handle, WindowFromPoint(cursor)))) {
        SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
    }
}

void TForm1::showProgress(bool on)
{
    if (on) {
        SetTimer(m_handle, kProgressTimer, kProgressDelayMs, nullptr);
        return;
    }
    KillTimer(m_handle, kProgressTimer);
    m_taskbar.hide(m_handle);
}

void TForm1::updateProgress()
{
    SetTimer(m_handle, kProgressTimer, kProgressIntervalMs, nullptr);
    if (m_controller.isRunning()) {
        // A log of unknown size (a pipe) shows that the run goes on; any other, how far it has come.
        m_taskbar.show(m_handle, m_controller.progress().steps(), window_rules::RunProgress::kSteps);
    }
}
