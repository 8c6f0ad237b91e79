#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

// The title of this process, from the file name it was started from.
std::wstring applicationTitle();

// Shows the error box for a message: error icon, one OK button, the application title; modal,
// owned by the active window or else by owner.
void showErrorBox(HWND owner, std::u16string_view message);

// Runs one command of the window. An error that leaves it ends the command there and is shown in
// the error box; the window goes on.
void runShowingErrors(HWND owner, const std::function<void()>& command);
