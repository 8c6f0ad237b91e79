// donation-tally: the window that tallies a donation log into a CSV report.

#include "app/qt/qt_translations.h"
#include "app/qt/tform1.h"

#include "tally/tally_run.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt's dialogs in the user's language, as the platform's own would be.
    installQtTranslations(app);

    QIcon icon;
    for (const int size : { 16, 32, 48, 256 }) {
        icon.addFile(QStringLiteral(":/icon/donation-tally-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);

    // Ending the window by a signal while it saves a report leaves the old report as it was,
    // and no temporary file beside it.
    tally::removeUnfinishedReportsOnSignals();

    TForm1 Form1;
    // Logs named on the command line (dropped on the program's icon, "Open with", a shortcut) are
    // tallied as soon as the window shows; without any, the window waits for its button.
    Form1.runOnLogsWhenShown(QApplication::arguments().mid(1));
    Form1.show();
    // Closing the window ends the loop; nothing is asked and nothing is saved.
    return QApplication::exec();
}
