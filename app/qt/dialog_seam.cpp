#include "app/qt/dialog_seam.h"

#include "app/dialog_answers.h"

#include <QFileInfo>

#include <utility>

namespace {

using SeamState = window_rules::DialogAnswers<DialogSeam::Shown, std::optional<QStringList>, std::optional<QString>,
    QMessageBox::StandardButton>;

SeamState& state()
{
    static SeamState seam;
    return seam;
}

// The type the next save dialog is given, as the user would choose it there.
std::optional<int>& nextSaveType()
{
    static std::optional<int> type;
    return type;
}

void record(DialogSeam::Shown shown) { state().record(std::move(shown)); }

// A typed name as the dialog returns it: with its default suffix when the name has no extension
// and is no folder, the way the dialog itself completes a name when it is confirmed.
QString withDefaultSuffix(const QFileDialog& dialog, const QString& path)
{
    const QFileInfo info(path);
    if (dialog.defaultSuffix().isEmpty() || info.isDir() || info.fileName().contains(u'.')) {
        return path;
    }
    return path + u'.' + dialog.defaultSuffix();
}

[[noreturn]] void failUnanswered(const QString& title)
{
    qFatal("A dialog \"%s\" opened without a queued answer", qPrintable(title));
}

} // namespace

std::optional<QString> DialogSeam::exec(QFileDialog& dialog)
{
    const std::optional<QStringList> files = execForFiles(dialog);
    if (!files || files->isEmpty()) {
        return std::nullopt;
    }
    return files->first();
}

std::optional<QStringList> DialogSeam::execForFiles(QFileDialog& dialog)
{
    const bool isSave = dialog.acceptMode() == QFileDialog::AcceptSave;
    if (isSave ? !state().saveAnswers.empty() : !state().openAnswers.empty()) {
        std::optional<QStringList> answer;
        if (isSave) {
            if (const std::optional<int> type = std::exchange(nextSaveType(), std::nullopt)) {
                // As the user's choice in the dialog's list of types, which it tells by filterSelected
                // with the type as listed.
                const QString filter = dialog.nameFilters().value(*type);
                dialog.selectNameFilter(filter);
                emit dialog.filterSelected(dialog.selectedNameFilter());
            }
            if (state().saveAnswers.front()) {
                answer = QStringList { withDefaultSuffix(dialog, *state().saveAnswers.front()) };
            }
            state().saveAnswers.pop_front();
        } else {
            answer = state().openAnswers.front();
            state().openAnswers.pop_front();
        }
        record({ isSave ? Kind::SaveFile : Kind::OpenFile, dialog.windowTitle(), dialog.selectedFiles().value(0) });
        if (answer && answer->size() == 1) {
            // Leaves the dialog as a confirmed one would be, holding the chosen file.
            dialog.selectFile(answer->first());
        }
        return answer;
    }
    if (state().requireAnswers) {
        failUnanswered(dialog.windowTitle());
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) {
        return std::nullopt;
    }
    return files;
}

QMessageBox::StandardButton DialogSeam::exec(QMessageBox& box)
{
    auto& answers = state().messageBoxAnswers;
    if (!answers.empty()) {
        const QMessageBox::StandardButton answer = answers.front();
        answers.pop_front();
        record({ Kind::MessageBox, box.windowTitle(), box.text() });
        return answer;
    }
    if (state().requireAnswers) {
        failUnanswered(box.windowTitle());
    }
    box.exec();
    return box.standardButton(box.clickedButton());
}

void DialogSeam::setNextOpenAnswer(std::optional<QString> path)
{
    state().openAnswers.push_back(path ? std::optional(QStringList { *path }) : std::nullopt);
}

void DialogSeam::setNextOpenAnswer(const QStringList& paths) { state().openAnswers.push_back(paths); }

void DialogSeam::setNextSaveAnswer(std::optional<QString> path) { state().saveAnswers.push_back(std::move(path)); }

void DialogSeam::setNextSaveType(int nameFilter) { nextSaveType() = nameFilter; }

void DialogSeam::setNextMessageBoxAnswer(QMessageBox::StandardButton button)
{
    state().messageBoxAnswers.push_back(button);
}

void DialogSeam::setRequireAnswers(bool require) { state().requireAnswers = require; }

void DialogSeam::setOnShown(std::function<void(const Shown&)> onShown) { state().onShown = std::move(onShown); }

const std::vector<DialogSeam::Shown>& DialogSeam::shown() { return state().shown; }

std::size_t DialogSeam::pendingAnswers() { return state().pending(); }

void DialogSeam::reset()
{
    state().reset();
    nextSaveType().reset();
}
