#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// One of the system's file dialogs, as the window sets it up: what it shows and what it returns.
struct FileDialog {
    bool save = false;
    std::wstring title; // empty: the system's own title
    std::wstring filter; // description, NUL, patterns, NUL, ...; the closing NUL pair is added
    DWORD flags = 0; // OFN_ flags
    std::wstring defaultExtension; // added, without its ".", to a name typed without one; empty: none
    std::wstring fileName; // offered in the name box; after a confirmed choice, the chosen path

    // Shows the dialog, modal, owned by owner; the chosen path, or nullopt on cancel.
    std::optional<std::wstring> execute(HWND owner);
    // The same for a dialog with OFN_ALLOWMULTISELECT | OFN_EXPLORER: the full path of every
    // file chosen, in the order the dialog gives them.
    std::optional<std::vector<std::wstring>> executeForFiles(HWND owner);
};
