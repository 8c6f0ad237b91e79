/* Prints the caption of every visible top-level dialog box on the desktop, one a line, in UTF-8:
 * how a check reads what an installer's window calls itself. Exits with 1 when there is none. */
#include <windows.h>

#include <stdio.h>

static BOOL CALLBACK printCaption(HWND window, LPARAM found)
{
    wchar_t className[64];
    wchar_t caption[512];
    char utf8[2048];
    if (!IsWindowVisible(window) || !GetClassNameW(window, className, 64) || lstrcmpW(className, L"#32770") != 0) {
        return TRUE;
    }
    if (GetWindowTextW(window, caption, 512) > 0
        && WideCharToMultiByte(CP_UTF8, 0, caption, -1, utf8, sizeof utf8, NULL, NULL) > 0) {
        printf("%s\n", utf8);
        *(int*)found = 1;
    }
    return TRUE;
}

int main(void)
{
    int found = 0;
    EnumWindows(printCaption, (LPARAM)&found);
    return found ? 0 : 1;
}
