/*
 * Paints a raised bar with a centred caption and passes its children's notifications up. The
 * window procedure keeps no state but the font handle, which WM_SETFONT stores in the window's
 * extra bytes and WM_PAINT reads back through WM_GETFONT. windowClass reserves those bytes when it
 * registers the class, so it has to run before a panel is created.
 */
#include "app/win32/panel.h"

#include <iterator>

namespace panel {

namespace {

LRESULT CALLBACK panelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(panel, &paint);
        RECT area;
        GetClientRect(panel, &area);
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
        // One pixel of raised bevel: light along the top and left, shadow along the bottom and right.
        DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);

        // Holds 63 characters and the NUL; a longer caption is cut.
        wchar_t caption[64] = {};
        GetWindowTextW(panel, caption, static_cast<int>(std::size(caption)));
        HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(panel, WM_GETFONT, 0, 0)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        // DrawEdge without BF_ADJUST leaves area whole, so the bevel does not shift the centre.
        DrawTextW(dc, caption, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
        EndPaint(panel, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // painted whole in WM_PAINT
    case WM_SETFONT:
        SetWindowLongPtrW(panel, 0, static_cast<LONG_PTR>(wParam));
        if (LOWORD(lParam) != 0) {
            InvalidateRect(panel, nullptr, TRUE);
        }
        return 0;
    case WM_GETFONT:
        return GetWindowLongPtrW(panel, 0);
    case WM_SIZE:
        // The caption is centred on the whole width, so all of it moves.
        InvalidateRect(panel, nullptr, FALSE);
        return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
        // Sent, not posted, so the parent's answer gets back to the child.
        return SendMessageW(GetParent(panel), message, wParam, lParam);
    default:
        return DefWindowProcW(panel, message, wParam, lParam);
    }
}

} // namespace

const wchar_t* windowClass(HINSTANCE instance)
{
    // Runs on the first call only; a later call's instance is ignored.
    static const wchar_t* const name = [instance] {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = panelProc;
        windowClass.cbWndExtra = sizeof(LONG_PTR); // the font
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = L"DonationTallyPanel";
        RegisterClassExW(&windowClass);
        return windowClass.lpszClassName;
    }();
    return name;
}

} // namespace panel
