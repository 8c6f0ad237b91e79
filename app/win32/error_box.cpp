#include "app/win32/error_box.h"

#include "app/win32/dialog_seam.h"
#include "app/win32/wide_text.h"
#include "app/window_rules.h"

#include <exception>
#include <vector>

std::wstring applicationTitle()
{
    // A path may be longer than MAX_PATH; the buffer grows until the whole of it fits.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::wstring_view full(path.data(), path.size());
    const std::size_t slash = full.find_last_of(L"\\/");
    const std::wstring_view fileName = slash == std::wstring_view::npos ? full : full.substr(slash + 1);
    return toWide(window_rules::applicationTitle(asUtf16(fileName)));
}

void showErrorBox(HWND owner, std::u16string_view message)
{
    HWND active = GetActiveWindow();
    DialogSeam::showMessageBox(active != nullptr ? active : owner, toWide(window_rules::errorBoxText(message)),
        applicationTitle(), MB_OK | MB_ICONERROR);
}

void runShowingErrors(HWND owner, const std::function<void()>& command)
{
    // An exception must not cross the system's window procedures, so this is where every one of
    // them ends.
    try {
        command();
    } catch (...) {
        showErrorBox(owner, window_rules::failureText(std::current_exception()));
    }
}
