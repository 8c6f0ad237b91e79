#pragma once

#include <windows.h>

#include <commdlg.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Every modal dialog of the window is shown through here, so that a test can give the answer the
// user would have given and the dialog never opens. In normal use nothing is queued and the
// system's dialogs are shown as they are.
class DialogSeam {
public:
    enum class Kind { OpenFile, SaveFile, MessageBox };

    // A dialog as it was set up when it was answered from a test.
    struct Shown {
        Kind kind;
        HWND owner;
        std::wstring title; // empty for a file dialog with the system's default title
        std::wstring text; // the message of a message box; the name a file dialog offered
        std::wstring filter; // a file dialog's filter, its double-NUL end left off
        std::wstring folder; // a file dialog's initial folder
        DWORD flags; // a file dialog's OFN_ flags; a message box's MB_ type
    };

    // Shows the open or save dialog that dialog describes; the chosen path, or nullopt when the
    // user cancels or the dialog cannot be shown. A chosen path is also left in dialog's buffer.
    static std::optional<std::wstring> showFileDialog(OPENFILENAMEW& dialog, bool save);
    // Shows a message box; the button that closed it (IDOK, ...).
    static int showMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

    // Test side: the answers of the next dialogs of each kind, in order; nullopt cancels. A path
    // whose name has no extension gets the dialog's default one, as the system's dialog adds it.
    static void setNextOpenAnswer(std::optional<std::wstring> path);
    // Several files chosen at once in a dialog that allows it: their folder and their names.
    static void setNextOpenAnswer(const std::wstring& folder, const std::vector<std::wstring>& names);
    static void setNextSaveAnswer(std::optional<std::wstring> path);
    // The type (filter, counted from 1 as the system counts them) that the user chooses in the
    // next save dialog before typing a name; without it the dialog's own choice stays.
    static void setNextSaveType(DWORD filterIndex);
    static void setNextMessageBoxAnswer(int button);

    // Test side: a dialog without a queued answer would wait for a user who is not there, so with
    // this on it ends the process at once instead of hanging the test.
    static void setRequireAnswers(bool require);

    // Test side: called as each dialog is answered, to look at the window as the user would see it
    // behind the dialog.
    static void setOnShown(std::function<void(const Shown&)> onShown);

    // Test side: the dialogs answered so far, oldest first.
    static const std::vector<Shown>& shown();
    // Test side: answers queued but not used, of all kinds together.
    static std::size_t pendingAnswers();
    // Test side: forgets queued answers and the shown dialogs.
    static void reset();
};
