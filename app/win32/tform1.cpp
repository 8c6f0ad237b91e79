#include "app/win32/tform1.h"

#include "app/win32/error_box.h"
#include "app/win32/form_class.h"
#include "app/win32/form_scale.h"
#include "app/win32/panel.h"
#include "app/win32/screen_resolution.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <functional>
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

std::optional<std::filesystem::path> toPath(const std::optional<std::wstring>& chosen)
{
    if (!chosen) {
        return std::nullopt;
    }
    return std::filesystem::path(*chosen);
}

} // namespace

TForm1::TForm1(HINSTANCE instance)
    : m_controller(*this)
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
}

TForm1::~TForm1()
{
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
    HFONT windowFont = tahomaFont(windowFontHeight(pixelsPerInch), DEFAULT_CHARSET);
    m_scale = formScale(pixelsPerInch, measuredTextHeight(windowFont));
    HFONT viewFont = tahomaFont(m_scale.apply(11), HANGEUL_CHARSET);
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

std::optional<std::filesystem::path> TForm1::chooseReportFile(const std::filesystem::path& offered)
{
    SaveDialog.save = true;
    // CSV first and chosen; a workbook is the second type. The core saves a name ending in ".xlsx"
    // as a workbook whichever type is chosen, and any other as CSV.
    SaveDialog.filter
        = std::wstring(L"CSV(*.csv)") + L'\0' + L"*.csv;" + L'\0' + L"Excel 통합 문서(*.xlsx)" + L'\0' + L"*.xlsx;";
    // The dialog asks before it replaces an existing file: a name typed by mistake, even the log's
    // own, would otherwise be lost without a word.
    SaveDialog.flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT;
    // A name typed without an extension gets the chosen type's (the system's dialog takes it from
    // the type's pattern once a default is set): a file called "report" would be hidden by the
    // dialog's own filter and not opened by a double-click. A typed extension is kept.
    SaveDialog.defaultExtension = L"csv";
    // The name the run offers: the last report, the one that failed to save, or none.
    SaveDialog.fileName = offered.wstring();
    RichEdit2->endAppending(); // the whole log's echo shows behind the dialog
    return toPath(SaveDialog.execute(m_handle));
}

void TForm1::showSaveError(std::u16string_view message) { showErrorBox(m_handle, message); }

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
    case WM_COMMAND:
        onCommand(wParam);
        return 0;
    case WM_ACTIVATE:
        onActivate(wParam);
        return 0;
    case WM_SETFOCUS:
        if (m_lastFocus != nullptr) {
            SetFocus(m_lastFocus);
        }
        return 0;
    case kCallMessage:
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    case kEchoMessage:
        m_controller.handOver();
        return 0;
    case kRunEndedMessage:
        m_runEnded = true;
        return 0;
    case kStartMessage:
        runOnLogs(std::exchange(m_logsWhenShown, {}));
        return 0;
    case WM_DROPFILES:
        onDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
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
        if (m_controller.isRunning()) {
            m_controller.cancel();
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

void TForm1::onCommand(WPARAM wParam)
{
    // The view has its own input method while it has the focus, where that is installed.
    if (LOWORD(wParam) == kRichEdit2Id && HIWORD(wParam) == EN_SETFOCUS) {
        m_viewInputMethod.focusGained();
    } else if (LOWORD(wParam) == kRichEdit2Id && HIWORD(wParam) == EN_KILLFOCUS) {
        m_viewInputMethod.focusLost();
    }
    const bool clicked = LOWORD(wParam) == kButton1Id && HIWORD(wParam) == BN_CLICKED;
    // Enter on the focused button comes as the window's OK: the button is not the default one, so
    // Enter anywhere else does nothing here.
    const bool enterOnButton = LOWORD(wParam) == IDOK && GetFocus() == Button1;
    if (clicked || enterOnButton) {
        runShowingErrors(m_handle, [this] { Button1Click(Button1); });
    }
    // IDCANCEL, Escape's command, does nothing.
}

void TForm1::onActivate(WPARAM wParam)
{
    // The focus goes back where it was when the window is active again (after a dialog, say).
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(m_handle, focus)) {
            m_lastFocus = focus;
        }
    } else if (m_lastFocus != nullptr && HIWORD(wParam) == 0) {
        SetFocus(m_lastFocus);
    }
}

void TForm1::onDropFiles(HDROP drop)
{
    std::vector<std::wstring> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT k = 0; k < count; ++k) {
        std::wstring path(DragQueryFileW(drop, k, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, k, path.data(), static_cast<UINT>(path.size())));
        paths.push_back(std::move(path));
    }
    DragFinish(drop);
    // After the drop has ended, so that the program the files came from is not kept waiting.
    if (!m_controller.isRunning() && !paths.empty()) {
        m_logsWhenShown = std::move(paths);
        PostMessageW(m_handle, kStartMessage, 0, 0);
    }
}
