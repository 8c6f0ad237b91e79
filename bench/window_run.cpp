// Times tally runs in the Qt window, as a click on its button does them, with the dialogs answered
// from here: the log and the report path given. The window is drawn off screen unless
// QT_QPA_PLATFORM says otherwise.
//
//     build/bin/window_run LOG REPORT [RUNS]
//
// Prints each run's time, from the click until the report is saved, and then until the window
// has drawn what it shows, with the process's CPU time (all threads) beside it: the machine may be
// shared and busy. The view accumulates across the runs, as it does for a user.

#include "app/qt/dialog_seam.h"
#include "app/qt/log_view.h"
#include "app/qt/tform1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_run LOG REPORT [RUNS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    QApplication app(argc, argv);
    const QString log = QString::fromLocal8Bit(argv[1]);
    const QString report = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 1;
    DialogSeam::setRequireAnswers(true);

    TForm1 form;
    form.show();
    QApplication::processEvents();
    for (int run = 1; run <= runs; ++run) {
        DialogSeam::reset();
        DialogSeam::setNextOpenAnswer(log);
        DialogSeam::setNextSaveAnswer(report);
        QElapsedTimer timer;
        const std::clock_t cpuStart = std::clock();
        timer.start();
        form.Button1->click();
        const double saved = timer.nsecsElapsed() / 1e9;
        QApplication::processEvents();
        form.RichEdit2->repaint();
        const double drawn = timer.nsecsElapsed() / 1e9;
        if (DialogSeam::shown().size() != 2) {
            std::fprintf(stderr, "run %d: the run did not end in its report (an error box?)\n", run);
            return 1;
        }
        const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        std::printf("run %d: report saved after %.3f s, drawn after %.3f s (CPU %.3f s); the view holds %lld "
                    "characters\n",
            run, saved, drawn, cpu, static_cast<long long>(form.RichEdit2->length()));
        std::fflush(stdout);
    }
    return 0;
}
