#include "app/error_box.h"

#include "app/dialog_seam.h"

#include "tally/error.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

QString errorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QChar(u'.')) {
        return message + QChar(u'.');
    }
    return message;
}

QString applicationTitle(const QString& executableFileName)
{
    const QString name = executableFileName.section(QChar(u'.'), 0, 0);
    if (name.isEmpty()) {
        return name;
    }
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle()
{
    return applicationTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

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
        showErrorBox(owner, QString::fromStdU16String(failure.message()));
    } catch (const std::exception& failure) {
        // Not one of the run's own errors (out of memory, say); its text is all there is to show.
        showErrorBox(owner, QString::fromLocal8Bit(failure.what()));
    }
}
