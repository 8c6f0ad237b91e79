// donation-tally: the window that tallies a donation log into a CSV report.

#include "app/win32/running_mark.h"
#include "app/win32/tform1.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int showCommand)
{
    // Held until the program ends, so that installing or uninstalling meanwhile asks to close it.
    const RunningMark runningMark;

    // The themed controls the manifest asks for.
    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);

    TForm1 Form1(instance);
    // Logs named on the command line (dropped on the program's icon, "Open with", a shortcut) are
    // tallied as soon as the window shows; without any, the window waits for its button.
    int count = 0;
    if (wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        Form1.runOnLogsWhenShown(std::vector<std::wstring>(arguments + std::min(count, 1), arguments + count));
        LocalFree(arguments);
    }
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
