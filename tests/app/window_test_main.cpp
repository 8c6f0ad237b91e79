// Runs the window's tests inside one QApplication, with every dialog answered from the test.

#include "app/qt/dialog_seam.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // No display is needed: the windows are drawn off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The logs and reports of these tests are in code page 949, whatever the machine says.
    qputenv("DONATION_TALLY_CODEPAGE", "949");

    QApplication app(argc, argv);
    // A dialog that a test forgot to answer would wait for ever; this fails it at once instead.
    DialogSeam::setRequireAnswers(true);

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
