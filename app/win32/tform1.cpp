#include "app/win32/tform1.h"

#include "app/echo_hand_over.h"

#include "app/win32/error_box.h"
#include "app/win32/panel.h"
#include "app/win32/screen_resolution.h"

#include "tally/codepage.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace {

constexpr int kClientWidth = 288;
constexpr int kClientHeight = 334;
constexpr int kPanelHeight = 31;
constexpr RECT kButtonPlace { 3, 3, 3 + 169, 3 + 25 }; // in the panel
constexpr int kButton1Id = 1;
constexpr int kRichEdit2Id = 2;
constexpr int kPanel1Id = 3;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT; // Tab walks into the panel

HFONT tahoma(int pixelHeight, BYTE charset)
{
    LOGFONTW font {};
    font.lfHeight = -pixelHeight; // the character height, not the cell's
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = charset;
    font.lfQuality = DEFAULT_QUALITY;
    wcscpy_s(font.lfFaceName, L"Tahoma");
    return CreateFontIndirectW(&font);
}

// The height the screen gives a font's text, as the design measured it.
int textHeight(HFONT font)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    SIZE extent {};
    GetTextExtentPoint32W(screen, L"0", 1, &extent);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return extent.cy;
}

// Tab belongs to the window's focus chain, not to the text: the view says it does not want it,
// so the message loop moves the focus on. Enter stays the view's.
LRESULT CALLBACK richEditWithoutTab(
    HWND view, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/, DWORD_PTR /*data*/)
{
    // Escape does nothing in the window. The control itself would take it as a dialog's Escape
    // and post WM_CLOSE to the window, which now cancels a run under way.
    if ((message == WM_KEYDOWN && wParam == VK_ESCAPE) || (message == WM_CHAR && wParam == 0x1B)) {
        return 0;
    }
    LRESULT result = DefSubclassProc(view, message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        result &= ~DLGC_WANTTAB;
        const auto* pending = reinterpret_cast<const MSG*>(lParam);
        if (pending != nullptr && (pending->message == WM_KEYDOWN || pending->message == WM_CHAR)
            && (pending->wParam == VK_TAB || pending->wParam == L'\t')) {
            result &= ~(DLGC_WANTMESSAGE | DLGC_WANTALLKEYS);
        }
    }
    return result;
}

const wchar_t* formClass(HINSTANCE instance, WNDPROC procedure)
{
    static const wchar_t* const name = [instance, procedure] {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
        windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
            GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        windowClass.lpszClassName = L"TForm1";
        RegisterClassExW(&windowClass);
        return windowClass.lpszClassName;
    }();
    return name;
}

std::optional<std::filesystem::path> toPath(const std::optional<std::wstring>& chosen)
{
    if (!chosen) {
        return std::nullopt;
    }
    return std::filesystem::path(*chosen);
}

// Messages of the run to the window: work the worker asks of the window's thread (lParam: a
// std::function<void()>*, sent and waited for), echo lines ready to hand over, the run's end, and
// logs to run on once the window shows.
constexpr UINT kCallMessage = WM_APP + 1;
constexpr UINT kEchoMessage = WM_APP + 2;
constexpr UINT kRunEndedMessage = WM_APP + 3;
constexpr UINT kStartMessage = WM_APP + 4;
// After this long a run shows its progress on the taskbar button, shorter runs not being worth
// it; then a few times a second, and only when it has moved.
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressDelayMs = 500;
constexpr UINT kProgressIntervalMs = 200;

// Thrown on the worker when the window is closed during a run: the run ends there, before its
// report, and the window then closes.
struct RunCancelled { };

} // namespace

// The run's side of the window, on the worker thread: dialogs are asked of the window's thread and
// waited for; echo lines are gathered and handed over in batches, in order. The view's append
// never fails, so nothing about an echo line has to wait for the window.
class TForm1::RunThread : public tally::RunFrontEnd {
public:
    RunThread(TForm1& form, std::optional<std::vector<std::wstring>> given)
        : m_form(form)
        , m_given(std::move(given))
    {
    }

    std::optional<std::vector<std::filesystem::path>> chooseLogFiles() override
    {
        std::optional<std::vector<std::filesystem::path>> logs;
        onWindow([&] {
            if (m_given) {
                logs.emplace(m_given->begin(), m_given->end());
            } else {
                logs = m_form.chooseLogFiles();
            }
            m_form.setWaitCursor(true);
            m_form.showProgress(true);
        });
        return logs;
    }

    std::optional<std::filesystem::path> chooseReportFile() override
    {
        std::optional<std::filesystem::path> report;
        onWindow([&] {
            handOver();
            m_form.setWaitCursor(false);
            m_form.showProgress(false);
            // A window closed during the run saves nothing.
            if (!m_form.m_cancelled) {
                report = m_form.chooseReportFile();
            }
        });
        return report;
    }

    void readingLog(std::size_t index, std::size_t count) override { m_form.m_progress.readingLog(index, count); }

    void logProgress(std::uint64_t bytesRead, std::uint64_t logBytes) override
    {
        m_form.m_progress.logProgress(bytesRead, logBytes);
    }

    // A closed window ends the run within a block, whether or not its logs hold donations.
    bool stopRequested() override { return m_form.m_cancelled; }

    void appendEchoLine(std::u16string_view line) override
    {
        if (m_form.m_cancelled) {
            throw RunCancelled {};
        }
        if (m_echo.add(line)) {
            PostMessageW(m_form.m_handle, kEchoMessage, 0, 0);
        }
    }

    // On the window's thread: the echo lines gathered so far go into the view.
    void handOver()
    {
        for (const std::u16string& line : m_echo.take()) {
            m_form.RichEdit2->appendLine(line);
        }
    }

private:
    // Runs work on the window's thread and waits for it; what it throws is thrown here.
    template <class Work> void onWindow(Work&& work)
    {
        std::exception_ptr failure;
        std::function<void()> call = [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        };
        SendMessageW(m_form.m_handle, kCallMessage, 0, reinterpret_cast<LPARAM>(&call));
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    TForm1& m_form;
    std::optional<std::vector<std::wstring>> m_given;
    window_rules::EchoHandOver m_echo;
};

TForm1::TForm1(HINSTANCE instance)
{
    // Made at the system's resolution, then fitted to the one of the monitor it lands on.
    const int pixelsPerInch = windowPixelsPerInch(nullptr);
    fitFonts(pixelsPerInch);
    const SIZE frame = frameForClient(
        { m_scale.apply(kClientWidth), m_scale.apply(kClientHeight) }, kStyle, kExStyle, pixelsPerInch);
    m_handle = CreateWindowExW(kExStyle, formClass(instance, windowProc), L"Form1", kStyle, CW_USEDEFAULT,
        CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr, instance, this);
    createControls(instance);
    if (const int monitorPixelsPerInch = windowPixelsPerInch(m_handle); monitorPixelsPerInch != pixelsPerInch) {
        fitFonts(monitorPixelsPerInch);
        const SIZE fitted = frameForClient(
            { m_scale.apply(kClientWidth), m_scale.apply(kClientHeight) }, kStyle, kExStyle, monitorPixelsPerInch);
        SetWindowPos(m_handle, nullptr, 0, 0, fitted.cx, fitted.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    placeControls();
    // Logs dropped on the window start a run on them.
    DragAcceptFiles(m_handle, TRUE);
    // The taskbar button's progress; without it (an old system, a missing shell) runs go on unseen.
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
        m_comInitialised = true;
        void* taskbar = nullptr;
        if (SUCCEEDED(
                CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &taskbar))) {
            m_taskbar = static_cast<ITaskbarList3*>(taskbar);
            if (FAILED(m_taskbar->HrInit())) {
                m_taskbar->Release();
                m_taskbar = nullptr;
            }
        }
    }
}

TForm1::~TForm1()
{
    if (m_taskbar != nullptr) {
        m_taskbar->Release();
    }
    if (m_comInitialised) {
        CoUninitialize();
    }
    if (m_handle != nullptr) {
        SetWindowLongPtrW(m_handle, GWLP_USERDATA, 0);
        DestroyWindow(m_handle);
    }
    DeleteObject(m_windowFont);
    DeleteObject(m_viewFont);
}

void TForm1::createControls(HINSTANCE instance)
{
    const auto id = [](int value) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(value)); };

    // Created first, so it comes first in the tab order: the view, then the panel's button.
    RichEdit2 = std::make_unique<LogView>(m_handle, instance, kRichEdit2Id);
    SetWindowSubclass(RichEdit2->handle(), richEditWithoutTab, 0, 0);

    Panel1 = CreateWindowExW(WS_EX_CONTROLPARENT, panel::windowClass(instance), L"Panel1",
        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, m_handle, id(kPanel1Id), instance, nullptr);

    // Placed by placeControls: it keeps its place and size whatever the window does.
    Button1 = CreateWindowExW(0, L"BUTTON", L"파일선택(*.txt)", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
        0, 0, 0, Panel1, id(kButton1Id), instance, nullptr);

    m_lastFocus = RichEdit2->handle();
}

void TForm1::fitFonts(int pixelsPerInch)
{
    // The window font follows the resolution; the design follows the font.
    HFONT windowFont = tahoma(windowFontHeight(pixelsPerInch), DEFAULT_CHARSET);
    m_scale = formScale(pixelsPerInch, textHeight(windowFont));
    HFONT viewFont = tahoma(m_scale.apply(11), HANGEUL_CHARSET);
    std::swap(windowFont, m_windowFont);
    std::swap(viewFont, m_viewFont);
    m_pixelsPerInch = pixelsPerInch;
    // The old fonts go once the controls have the new ones.
    if (Panel1 != nullptr) {
        placeControls();
    }
    if (windowFont != nullptr) {
        DeleteObject(windowFont);
    }
    if (viewFont != nullptr) {
        DeleteObject(viewFont);
    }
}

void TForm1::placeControls()
{
    SendMessageW(RichEdit2->handle(), WM_SETFONT, reinterpret_cast<WPARAM>(m_viewFont), TRUE);
    SendMessageW(Panel1, WM_SETFONT, reinterpret_cast<WPARAM>(m_windowFont), TRUE);
    SendMessageW(Button1, WM_SETFONT, reinterpret_cast<WPARAM>(m_windowFont), TRUE);
    MoveWindow(Button1, m_scale.apply(kButtonPlace.left), m_scale.apply(kButtonPlace.top),
        m_scale.apply(kButtonPlace.right - kButtonPlace.left), m_scale.apply(kButtonPlace.bottom - kButtonPlace.top),
        TRUE);
    layOut();
}

void TForm1::layOut()
{
    RECT client;
    GetClientRect(m_handle, &client);
    const int panelHeight = m_scale.apply(kPanelHeight);
    MoveWindow(Panel1, 0, 0, client.right, panelHeight, TRUE);
    MoveWindow(RichEdit2->handle(), 0, panelHeight, client.right, std::max(0L, client.bottom - panelHeight), TRUE);
}

void TForm1::show(int showCommand)
{
    // Centred on the work area: the screen less the taskbar.
    RECT workArea;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT frame;
    GetWindowRect(m_handle, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(m_handle, nullptr, workArea.left + (workArea.right - workArea.left - width) / 2,
        workArea.top + (workArea.bottom - workArea.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(m_handle, showCommand);
    SetFocus(RichEdit2->handle());
    // Logs named when the program started are tallied once the window is there to show them.
    if (!m_logsWhenShown.empty()) {
        PostMessageW(m_handle, kStartMessage, 0, 0);
    }
}

void TForm1::Button1Click(HWND /*Sender*/) { run(std::nullopt); }

void TForm1::runOnLogs(std::vector<std::wstring> paths)
{
    sortByName(paths);
    runShowingErrors(m_handle, [this, &paths] { run(std::move(paths)); });
}

void TForm1::sortByName(std::vector<std::wstring>& paths)
{
    // Explorer's own order of names, digits by the number they spell.
    std::stable_sort(paths.begin(), paths.end(), [](const std::wstring& left, const std::wstring& right) {
        return StrCmpLogicalW(left.c_str(), right.c_str()) < 0;
    });
}

void TForm1::run(std::optional<std::vector<std::wstring>> given)
{
    if (m_running) {
        return;
    }
    // Read at every run, so a bad setting is reported like any other error of the run.
    const tally::Codepage codepage = tally::Codepage::system();

    // While the worker tallies, this thread goes on handling the window's messages (painting,
    // moving); the button and the view take no input, so the run stays the only thing that happens.
    struct Running {
        TForm1& form;
        HWND focus = GetFocus();
        explicit Running(TForm1& f)
            : form(f)
        {
            form.m_running = true;
            form.m_runEnded = false;
            form.m_cancelled = false;
            form.m_progress.start();
            // The run's echo lines go into the view together when it ends, by success or by
            // error, so the error box shows above the lines that led to it.
            form.RichEdit2->beginAppending();
            EnableWindow(form.Button1, FALSE);
            EnableWindow(form.RichEdit2->handle(), FALSE);
        }
        ~Running()
        {
            form.RichEdit2->endAppending();
            form.setWaitCursor(false);
            form.showProgress(false);
            EnableWindow(form.Button1, TRUE);
            EnableWindow(form.RichEdit2->handle(), TRUE);
            if (focus != nullptr && IsWindow(focus)) {
                SetFocus(focus);
            }
            form.m_runThread = nullptr;
            form.m_running = false;
        }
    } running(*this);

    RunThread frontEnd(*this, std::move(given));
    m_runThread = &frontEnd;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            tally::runTally(frontEnd, codepage);
        } catch (...) {
            failure = std::current_exception();
        }
        PostMessageW(m_handle, kRunEndedMessage, 0, 0);
    });
    // The window's messages, as the main loop would handle them, until the run has ended.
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
    worker.join();
    // The lines before an error are in the view before its error box, as they always were.
    frontEnd.handOver();
    if (quit) {
        PostQuitMessage(*quit);
    }

    if (m_cancelled) {
        // Closed during the run: whatever ended it, the window now closes, with nothing saved.
        PostMessageW(m_handle, WM_CLOSE, 0, 0);
        return;
    }
    if (failure) {
        std::rethrow_exception(failure);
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
    m_progressShown = false;
    if (on) {
        SetTimer(m_handle, kProgressTimer, kProgressDelayMs, nullptr);
        return;
    }
    KillTimer(m_handle, kProgressTimer);
    if (m_taskbar != nullptr) {
        m_taskbar->SetProgressState(m_handle, TBPF_NOPROGRESS);
    }
}

void TForm1::updateProgress()
{
    SetTimer(m_handle, kProgressTimer, kProgressIntervalMs, nullptr);
    if (!m_running || m_taskbar == nullptr) {
        return;
    }
    // A log of unknown size (a pipe) shows that the run goes on; any other, how far it has come.
    const std::optional<std::uint32_t> steps = m_progress.steps();
    if (m_progressShown && steps == m_shownSteps) {
        return;
    }
    if (!steps) {
        m_taskbar->SetProgressState(m_handle, TBPF_INDETERMINATE);
    } else {
        if (!m_progressShown || !m_shownSteps) {
            m_taskbar->SetProgressState(m_handle, TBPF_NORMAL);
        }
        m_taskbar->SetProgressValue(m_handle, *steps, window_rules::RunProgress::kSteps);
    }
    m_progressShown = true;
    m_shownSteps = steps;
}

std::optional<std::vector<std::filesystem::path>> TForm1::chooseLogFiles()
{
    // A new dialog every run, with no folder or name of its own: nothing of an earlier choice
    // carries over.
    OpenDialog1 = std::make_unique<FileDialog>();
    OpenDialog1->title = L"가지고오기";
    // One entry; its pattern list goes to the dialog whole, the last ";" included.
    OpenDialog1->filter = std::wstring(L"파일(*.txt)") + L'\0' + L"*.txt;*.htm;*.html;";
    // Several logs may be chosen at once: a week of daily logs gives one report. The overwrite
    // prompt does nothing on an open dialog; it stays in the option set the dialog has always had.
    OpenDialog1->flags
        = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_EXPLORER;
    std::optional<std::vector<std::wstring>> chosen = OpenDialog1->executeForFiles(m_handle);
    if (!chosen || chosen->empty()) {
        return std::nullopt;
    }
    sortByName(*chosen);
    return std::vector<std::filesystem::path>(chosen->begin(), chosen->end());
}

std::optional<std::filesystem::path> TForm1::chooseReportFile()
{
    SaveDialog.save = true;
    SaveDialog.filter = std::wstring(L"CSV(*.csv)") + L'\0' + L"*.csv;";
    // The dialog asks before it replaces an existing file: a name typed by mistake, even the log's
    // own, would otherwise be lost without a word. It keeps the chosen path, so the next run
    // offers it again.
    SaveDialog.flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT;
    // A name typed without an extension gets ".csv": a file called "report" would be hidden by the
    // dialog's own filter and not opened by a double-click. A typed extension is kept.
    SaveDialog.defaultExtension = L"csv";
    RichEdit2->endAppending(); // the whole log's echo shows behind the dialog
    return toPath(SaveDialog.execute(m_handle));
}

LRESULT CALLBACK TForm1::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->m_handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->onMessage(message, wParam, lParam);
}

LRESULT TForm1::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        if (RichEdit2 != nullptr) {
            layOut();
        }
        return 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another resolution (or its setting changed): the fonts and the
        // design follow it by the same rule as at start-up, in the place Windows suggests.
        fitFonts(HIWORD(wParam));
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(m_handle, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
            suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_COMMAND: {
        // The view has its own input method while it has the focus, where that is installed.
        if (LOWORD(wParam) == kRichEdit2Id && HIWORD(wParam) == EN_SETFOCUS) {
            m_viewInputMethod.focusGained();
        } else if (LOWORD(wParam) == kRichEdit2Id && HIWORD(wParam) == EN_KILLFOCUS) {
            m_viewInputMethod.focusLost();
        }
        const bool clicked = LOWORD(wParam) == kButton1Id && HIWORD(wParam) == BN_CLICKED;
        // Enter on the focused button comes as the window's OK: the button is not the default one,
        // so Enter anywhere else does nothing here.
        const bool enterOnButton = LOWORD(wParam) == IDOK && GetFocus() == Button1;
        if (clicked || enterOnButton) {
            runShowingErrors(m_handle, [this] { Button1Click(Button1); });
        }
        // IDCANCEL, Escape's command, does nothing.
        return 0;
    }
    case WM_ACTIVATE:
        // The focus goes back where it was when the window is active again (after a dialog, say).
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(m_handle, focus)) {
                m_lastFocus = focus;
            }
        } else if (m_lastFocus != nullptr && HIWORD(wParam) == 0) {
            SetFocus(m_lastFocus);
        }
        return 0;
    case WM_SETFOCUS:
        if (m_lastFocus != nullptr) {
            SetFocus(m_lastFocus);
        }
        return 0;
    case kCallMessage:
        (*reinterpret_cast<std::function<void()>*>(lParam))();
        return 0;
    case kEchoMessage:
        if (m_runThread != nullptr) {
            m_runThread->handOver();
        }
        return 0;
    case kRunEndedMessage:
        m_runEnded = true;
        return 0;
    case kStartMessage:
        runOnLogs(std::exchange(m_logsWhenShown, {}));
        return 0;
    case WM_DROPFILES: {
        auto* drop = reinterpret_cast<HDROP>(wParam);
        std::vector<std::wstring> paths;
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT k = 0; k < count; ++k) {
            std::wstring path(DragQueryFileW(drop, k, nullptr, 0) + 1, L'\0');
            path.resize(DragQueryFileW(drop, k, path.data(), static_cast<UINT>(path.size())));
            paths.push_back(std::move(path));
        }
        DragFinish(drop);
        // After the drop has ended, so that the program the files came from is not kept waiting.
        if (!m_running && !paths.empty()) {
            m_logsWhenShown = std::move(paths);
            PostMessageW(m_handle, kStartMessage, 0, 0);
        }
        return 0;
    }
    case WM_TIMER:
        if (wParam == kProgressTimer) {
            updateProgress();
        }
        return 0;
    case WM_SETCURSOR:
        if (m_waitCursor) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        return DefWindowProcW(m_handle, message, wParam, lParam);
    case WM_CLOSE:
        // A run under way is cancelled within a block of its log (or at its next echo line); it
        // saves nothing, and the window closes when it is over.
        if (m_running) {
            m_cancelled = true;
            return 0;
        }
        return DefWindowProcW(m_handle, message, wParam, lParam);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        // The window is gone, whether closed by the user or destroyed with the form.
        HWND window = m_handle;
        m_handle = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
        return DefWindowProcW(m_handle, message, wParam, lParam);
    }
}
