#include "app/qt/error_box.h"

#include "app/qt/dialog_seam.h"
#include "app/window_rules.h"

#include "tally/error.h"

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
    QWidget* active = QApplication::activeWindow();
    const std::unique_ptr<QMessageBox> box = makeErrorBox(active != nullptr ? active : owner, message);
    DialogSeam::exec(*box);
}

void runShowingErrors(QWidget* owner, const std::function<void()>& command)
{
    // An exception must not cross Qt's event loop, so this is where every one of them ends.
    try {
        command();
    } catch (const tally::Error& failure) {
        const std::u16string log = failure.log() ? failure.log()->u16string() : std::u16string();
        showErrorBox(
            owner, QString::fromStdU16String(window_rules::runErrorText(failure.message(), log, failure.line())));
    } catch (const std::exception& failure) {
        // Not one of the run's own errors (out of memory, say); its text is all there is to show.
        showErrorBox(owner, QString::fromLocal8Bit(failure.what()));
    }
}
