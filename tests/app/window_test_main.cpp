// Runs the window's tests inside one QApplication, with every dialog answered from the test.

#include "app/qt/dialog_seam.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // No display is needed: the windows are drawn off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The logs and reports of these tests are in code page 949, whatever the machine says.
    qputenv("DONATION_TALLY_CODEPAGE", "949");

    // Qt warns at every start without a private runtime folder; a session without one (a CI job,
    // a container) gets one of this process's own, mode 0700, removed at the end.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }

    QApplication app(argc, argv);
    // A dialog that a test forgot to answer would wait for ever; this fails it at once instead.
    DialogSeam::setRequireAnswers(true);

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
