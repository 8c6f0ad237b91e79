#include "app/win32/tform1.h"

#include "app/win32/error_box.h"
#include "app/win32/panel.h"
#include "app/win32/screen_resolution.h"

#include "tally/codepage.h"

#include <commctrl.h>

#include <algorithm>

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

} // namespace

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
}

void TForm1::Button1Click(HWND /*Sender*/)
{
    // Read at every click, so a bad setting is reported like any other error of the run.
    const tally::Codepage codepage = tally::Codepage::system();
    // The run's echo lines go into the view together when it ends, by success or by error, so the
    // error box shows above the lines that led to it.
    struct Appending {
        LogView& view;
        explicit Appending(LogView& v)
            : view(v)
        {
            view.beginAppending();
        }
        ~Appending() { view.endAppending(); }
    } appending(*RichEdit2);
    tally::runTally(*this, codepage);
}

std::optional<std::filesystem::path> TForm1::chooseLogFile()
{
    // A new dialog every run, with no folder or name of its own: nothing of an earlier choice
    // carries over.
    OpenDialog1 = std::make_unique<FileDialog>();
    OpenDialog1->title = L"가지고오기";
    // One entry; its pattern list goes to the dialog whole, the last ";" included.
    OpenDialog1->filter = std::wstring(L"파일(*.txt)") + L'\0' + L"*.txt;*.htm;*.html;";
    OpenDialog1->flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    return toPath(OpenDialog1->execute(m_handle));
}

std::optional<std::filesystem::path> TForm1::chooseReportFile()
{
    SaveDialog.save = true;
    SaveDialog.filter = std::wstring(L"CSV(*.csv)") + L'\0' + L"*.csv;";
    // The dialog asks before it replaces an existing file: a name typed by mistake, even the log's
    // own, would otherwise be lost without a word. It keeps the chosen path, so the next run
    // offers it again.
    SaveDialog.flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT;
    RichEdit2->endAppending(); // the whole log's echo shows behind the dialog
    return toPath(SaveDialog.execute(m_handle));
}

void TForm1::appendEchoLine(std::u16string_view line) { RichEdit2->appendLine(line); }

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
