#pragma once

#include "app/win32/file_dialog.h"
#include "app/win32/form_scale.h"
#include "app/win32/input_method.h"
#include "app/win32/log_view.h"

#include "app/run_progress.h"

#include "tally/tally_run.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ITaskbarList3;

// The main window: a button that starts a tally run and the log view that shows its echo lines.
class TForm1 {
public:
    explicit TForm1(HINSTANCE instance);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Shows the window, centred on the work area, the way the launcher asked (nCmdShow), and gives
    // the log view the focus.
    void show(int showCommand);

    // One tally run, from choosing the logs to saving the report. Errors leave it as tally::Error.
    // It returns when the run is over; the window is painted meanwhile but takes no other input.
    void Button1Click(HWND Sender);

    // The same run on logs given without the open dialog (dropped on the window, or named when the
    // program was started), in the order of their names; errors go to the error box.
    void runOnLogs(std::vector<std::wstring> paths);

    // Starts runOnLogs() on these paths once the window is shown; nothing when there are none.
    void runOnLogsWhenShown(std::vector<std::wstring> paths) { m_logsWhenShown = std::move(paths); }

    // Whether a run is under way.
    bool isRunning() const { return m_running; }

    // Paths in the order Explorer shows names: chat-2 before chat-10.
    static void sortByName(std::vector<std::wstring>& paths);

    HWND handle() const { return m_handle; }
    const FormScale& scale() const { return m_scale; }
    // The resolution the window is fitted to, in pixels per inch.
    int pixelsPerInch() const { return m_pixelsPerInch; }

    std::unique_ptr<LogView> RichEdit2;
    // The window's own, never shown: every run replaces it with a new dialog of its own.
    std::unique_ptr<FileDialog> OpenDialog1 = std::make_unique<FileDialog>();
    FileDialog SaveDialog;
    HWND Panel1 = nullptr;
    HWND Button1 = nullptr;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls(HINSTANCE instance);
    // Makes the fonts for a resolution and the scale they give, and applies both to the controls.
    void fitFonts(int pixelsPerInch);
    void placeControls();
    void layOut();

    class RunThread;

    // A run, on a worker thread while this thread goes on handling the window's messages. given:
    // the logs, or nullopt to ask for them in the open dialog.
    void run(std::optional<std::vector<std::wstring>> given);
    std::optional<std::vector<std::filesystem::path>> chooseLogFiles();
    std::optional<std::filesystem::path> chooseReportFile();
    void setWaitCursor(bool on);
    void showProgress(bool on);
    void updateProgress();

    HWND m_handle = nullptr;
    FormScale m_scale;
    int m_pixelsPerInch = 96;
    HFONT m_windowFont = nullptr;
    HFONT m_viewFont = nullptr;
    HWND m_lastFocus = nullptr; // given the focus back when the window is active again
    InputMethodSwitch m_viewInputMethod { L"Microsoft Office IME 2007" };

    bool m_running = false;
    bool m_runEnded = false;
    bool m_waitCursor = false;
    std::atomic<bool> m_cancelled = false; // the window was closed during the run
    window_rules::RunProgress m_progress; // told by the run, shown on the taskbar button
    // What the taskbar button shows of the run (nullopt: under way), so that it is told only when
    // that changes.
    bool m_progressShown = false;
    std::optional<std::uint32_t> m_shownSteps;
    RunThread* m_runThread = nullptr;
    bool m_comInitialised = false;
    ITaskbarList3* m_taskbar = nullptr; // the taskbar button's progress, where the system has one
    std::vector<std::wstring> m_logsWhenShown;
};
