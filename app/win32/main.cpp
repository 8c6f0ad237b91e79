// donation-tally: the window that tallies a donation log into a CSV report.

#include "app/win32/tform1.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int showCommand)
{
    // The themed controls the manifest asks for.
    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);

    TForm1 Form1(instance);
    Form1.show(showCommand);

    // Tab, Shift+Tab, Enter and Escape go through the dialog manager, as in a dialog.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(Form1.handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Closing the window ends the loop; nothing is asked and nothing is saved.
    return 0;
}
