#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Every modal dialog of the window is shown through here, so that a test can give the answer
// the user would have given and the dialog never opens (the way KeePassXC tests its dialogs).
// In normal use nothing is queued and the dialogs are shown as they are.
class DialogSeam {
public:
    enum class Kind { OpenFile, SaveFile, MessageBox };

    // What a dialog looked like when it was answered from a test.
    struct Shown {
        Kind kind;
        QString title;
        QString text; // the message of a message box; the path a file dialog offered
    };

    // Shows a file dialog; the chosen path, or nullopt when the user cancels.
    static std::optional<QString> exec(QFileDialog& dialog);
    // The same for a dialog that may give several files; nullopt when the user cancels.
    static std::optional<QStringList> execForFiles(QFileDialog& dialog);
    // Shows a message box; the button that closed it.
    static QMessageBox::StandardButton exec(QMessageBox& box);

    // Test side: the answers of the next dialogs of each kind, in order; nullopt cancels. A saved
    // name without an extension gets the dialog's default suffix, as the dialog adds it.
    static void setNextOpenAnswer(std::optional<QString> path);
    static void setNextOpenAnswer(const QStringList& paths); // several files chosen at once
    static void setNextSaveAnswer(std::optional<QString> path);
    // The type (name filter, by its place in the list) that the user chooses in the next save
    // dialog before typing a name; without it the dialog's own choice stays.
    static void setNextSaveType(int nameFilter);
    static void setNextMessageBoxAnswer(QMessageBox::StandardButton button);

    // Test side: a dialog without a queued answer would wait for a user who is not there, so
    // with this on it fails the process at once instead of hanging the test.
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
