#pragma once

#include <windows.h>

// The resolution a window is drawn at. Windows 10 gives every monitor its own; older Windows has
// one for the whole system, which is what these fall back to there.

// The pixels per inch of the monitor the window is on (of the system, before Windows 10).
int windowPixelsPerInch(HWND window);

// The window size that gives a client area of the size asked for at a resolution.
SIZE frameForClient(SIZE client, DWORD style, DWORD exStyle, int pixelsPerInch);
