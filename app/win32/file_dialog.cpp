#include "app/win32/file_dialog.h"

#include "app/win32/dialog_seam.h"

#include <cwchar>
#include <vector>

std::optional<std::wstring> FileDialog::execute(HWND owner)
{
    const std::optional<std::vector<std::wstring>> files = executeForFiles(owner);
    if (!files || files->empty()) {
        return std::nullopt;
    }
    return files->front();
}

std::optional<std::vector<std::wstring>> FileDialog::executeForFiles(HWND owner)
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
    dialog.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();

    const std::optional<std::wstring> chosen = DialogSeam::showFileDialog(dialog, save);
    if (!chosen) {
        return std::nullopt;
    }
    fileName = *chosen;
    // One file comes as its full path. Several come as their folder and then their names, each
    // ending in a NUL, with a NUL after the last.
    std::vector<std::wstring> files;
    const wchar_t* next = path.data() + chosen->size() + 1;
    if ((flags & OFN_ALLOWMULTISELECT) == 0 || *next == L'\0') {
        files.push_back(*chosen);
        return files;
    }
    std::wstring folder = *chosen;
    if (!folder.empty() && folder.back() != L'\\') {
        folder += L'\\';
    }
    for (; *next != L'\0'; next += std::wcslen(next) + 1) {
        files.push_back(folder + next);
    }
    fileName = files.front();
    return files;
}
