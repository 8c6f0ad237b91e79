#pragma once

#include "app/win32/file_dialog.h"
#include "app/win32/form_scale.h"
#include "app/win32/input_method.h"
#include "app/win32/log_view.h"

#include "tally/tally_run.h"

#include <windows.h>

#include <memory>

// The main window: a button that starts a tally run and the log view that shows its echo lines.
class TForm1 : private tally::RunFrontEnd {
public:
    explicit TForm1(HINSTANCE instance);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Shows the window, centred on the work area, the way the launcher asked (nCmdShow), and gives
    // the log view the focus.
    void show(int showCommand);

    // One tally run, from choosing the log to saving the report. Errors leave it as tally::Error.
    void Button1Click(HWND Sender);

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

    std::optional<std::filesystem::path> chooseLogFile() override;
    std::optional<std::filesystem::path> chooseReportFile() override;
    void appendEchoLine(std::u16string_view line) override;

    HWND m_handle = nullptr;
    FormScale m_scale;
    int m_pixelsPerInch = 96;
    HFONT m_windowFont = nullptr;
    HFONT m_viewFont = nullptr;
    HWND m_lastFocus = nullptr; // given the focus back when the window is active again
    InputMethodSwitch m_viewInputMethod { L"Microsoft Office IME 2007" };
};
