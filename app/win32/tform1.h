#pragma once

#include "app/win32/file_dialog.h"
#include "app/win32/form_scale.h"
#include "app/win32/input_method.h"
#include "app/win32/log_view.h"
#include "app/win32/taskbar_progress.h"

#include "app/run_controller.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The main window: a button that starts a tally run and the log view that shows its echo lines.
// The run itself is the controller's; the window draws it and answers its dialogs.
class TForm1 : private window_rules::RunWindow {
public:
    explicit TForm1(HINSTANCE instance);
    ~TForm1() override;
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
    bool isRunning() const { return m_controller.isRunning(); }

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
    // Messages of the run to the window: work the run's thread asks of the window's thread (lParam:
    // a const std::function<void()>*, sent and waited for), echo lines ready to hand over, the
    // run's end, and logs to run on once the window shows.
    static constexpr UINT kCallMessage = WM_APP + 1;
    static constexpr UINT kEchoMessage = WM_APP + 2;
    static constexpr UINT kRunEndedMessage = WM_APP + 3;
    static constexpr UINT kStartMessage = WM_APP + 4;
    // After this long a run shows its progress on the taskbar button, shorter runs not being worth
    // it; then a few times a second, and only when it has moved.
    static constexpr UINT_PTR kProgressTimer = 1;
    static constexpr UINT kProgressDelayMs = 500;
    static constexpr UINT kProgressIntervalMs = 200;

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void onCommand(WPARAM wParam);
    void onActivate(WPARAM wParam);
    void onDropFiles(HDROP drop);
    void createControls(HINSTANCE instance);
    // Makes the fonts for a resolution and the scale they give, and applies both to the controls.
    void fitFonts(int pixelsPerInch);
    void placeControls();
    void layOut();

    // A run, on a thread of its own while this thread goes on handling the window's messages.
    // given: the logs, or nullopt to ask for them in the open dialog.
    void run(std::optional<std::vector<std::wstring>> given);

    // What the run controller asks of the window.
    std::optional<std::vector<std::filesystem::path>> chooseLogFiles() override;
    std::optional<std::filesystem::path> chooseReportFile(const std::filesystem::path& offered) override;
    void showSaveError(std::u16string_view message) override;
    void appendEchoLine(std::u16string_view line) override;
    void showBusy(bool busy) override;
    void showReading(bool reading) override;
    void callOnWindow(const std::function<void()>& work) override;
    void postEchoReady() override;
    void postRunEnded() override;
    void waitForRunEnd() override;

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

    window_rules::RunController m_controller;
    bool m_runEnded = false;
    bool m_waitCursor = false;
    HWND m_focusBeforeRun = nullptr; // given the focus back when the run is over
    TaskbarProgress m_taskbar; // how far a run has come, on the taskbar button
    std::vector<std::wstring> m_logsWhenShown;
};
