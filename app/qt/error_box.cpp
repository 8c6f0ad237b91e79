/*
 * Runs a window command and turns whatever it throws into a modal error box. The exception becomes
 * text, makeErrorBox builds the box with its message and title passed through window_rules as
 * UTF-16, and DialogSeam shows it or takes a queued answer instead.
 */
#include "app/qt/error_box.h"

#include "app/qt/dialog_seam.h"
#include "app/window_rules.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

QString errorBoxText(const QString& message)
{
    return QString::fromStdU16String(window_rules::errorBoxText(message.toStdU16String()));
}

QString applicationTitle(const QString& executableFileName)
{
    return QString::fromStdU16String(window_rules::applicationTitle(executableFileName.toStdU16String()));
}

QString applicationTitle() { return applicationTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName()); }

std::unique_ptr<QMessageBox> makeErrorBox(QWidget* owner, const QString& message)
{
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Critical, applicationTitle(), errorBoxText(message), QMessageBox::Ok, owner);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void showErrorBox(QWidget* owner, const QString& message)
{
    // Null when no window of the application is active; owner then takes the box.
    QWidget* active = QApplication::activeWindow();
    const std::unique_ptr<QMessageBox> box = makeErrorBox(active != nullptr ? active : owner, message);
    DialogSeam::exec(*box);
}

void runShowingErrors(QWidget* owner, const std::function<void()>& command)
{
    // An exception must not cross Qt's event loop, so this is where every one of them ends.
    try {
        command();
    } catch (...) {
        // std::current_exception() holds the failure only while this handler runs, so the text is
        // taken here.
        showErrorBox(owner, QString::fromStdU16String(window_rules::failureText(std::current_exception())));
    }
}
