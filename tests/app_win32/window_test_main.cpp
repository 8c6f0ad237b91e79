// Runs the window's tests in one process, with every dialog answered from the test.

#include "app/win32/dialog_seam.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The logs and reports of these tests are in code page 949, whatever the machine says.
    SetEnvironmentVariableW(L"DONATION_TALLY_CODEPAGE", L"949");

    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);
    // A dialog that a test forgot to answer would wait for ever; this fails it at once instead.
    DialogSeam::setRequireAnswers(true);

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
