#include "app/win32/file_dialog.h"

#include "app/win32/dialog_seam.h"

#include <vector>

std::optional<std::wstring> FileDialog::execute(HWND owner)
{
    // Room for the longest path the system takes.
    std::vector<wchar_t> path(32768, L'\0');
    fileName.copy(path.data(), std::min(fileName.size(), path.size() - 1));
    // The system reads the filter up to two NULs in a row.
    const std::wstring filterList = filter + std::wstring(2, L'\0');

    OPENFILENAMEW dialog {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.empty() ? nullptr : filterList.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.Flags = flags;

    std::optional<std::wstring> chosen = DialogSeam::showFileDialog(dialog, save);
    if (chosen) {
        fileName = *chosen;
    }
    return chosen;
}
