#include "app/win32/form_class.h"

#include <commctrl.h>

#include <cwchar>

HFONT tahomaFont(int pixelHeight, BYTE charset)
{
    LOGFONTW font {};
    font.lfHeight = -pixelHeight; // the character height, not the cell's
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = charset;
    font.lfQuality = DEFAULT_QUALITY;
    wcscpy_s(font.lfFaceName, L"Tahoma");
    return CreateFontIndirectW(&font);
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
