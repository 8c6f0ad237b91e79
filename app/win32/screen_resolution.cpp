#include "app/win32/screen_resolution.h"

namespace {

// Windows 10's functions are looked up rather than linked, so the program still starts on
// Windows 7 and 8, where the whole system has one resolution.
template <typename Function> Function user32Function(const char* name)
{
    static const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

int systemPixelsPerInch()
{
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return pixelsPerInch;
}

} // namespace

int windowPixelsPerInch(HWND window)
{
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow != nullptr && window != nullptr) {
        if (const UINT pixelsPerInch = getDpiForWindow(window); pixelsPerInch != 0) {
            return static_cast<int>(pixelsPerInch);
        }
    }
    return systemPixelsPerInch();
}

SIZE frameForClient(SIZE client, DWORD style, DWORD exStyle, int pixelsPerInch)
{
    static const auto adjustForDpi = user32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
    RECT frame { 0, 0, client.cx, client.cy };
    // The frame and title bar are as thick as the resolution makes them.
    if (adjustForDpi == nullptr || !adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(pixelsPerInch))) {
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    }
    return { frame.right - frame.left, frame.bottom - frame.top };
}
