#pragma once

// The parts of the main window that need nothing of TForm1: its window class, its font and the
// keys its log view leaves to the window.

#include <windows.h>

// Tahoma at a character height in pixels, in a character set.
HFONT tahomaFont(int pixelHeight, BYTE charset);

// The log view's subclass procedure (SetWindowSubclass): Tab moves the focus on rather than
// going into the text, and Escape does nothing.
LRESULT CALLBACK richEditWithoutTab(HWND view, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

// The window class "TForm1", registered once with procedure; its name.
const wchar_t* formClass(HINSTANCE instance, WNDPROC procedure);
