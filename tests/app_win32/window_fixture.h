#pragma once

#include "app/win32/dialog_seam.h"
#include "app/win32/tform1.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A freshly shown main window, with the dialog seam emptied before and checked after.
class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        DialogSeam::reset();
        form = std::make_unique<TForm1>(GetModuleHandleW(nullptr));
        form->show(SW_SHOWNORMAL);
        SetForegroundWindow(form->handle());
        pumpMessages();
    }

    void TearDown() override
    {
        EXPECT_EQ(DialogSeam::pendingAnswers(), 0u) << "a dialog the test expected was not shown";
        DialogSeam::reset();
    }

    // Presses Button1 as a click does.
    void click() const { SendMessageW(form->Button1, BM_CLICK, 0, 0); }

    // Lets the window handle what is queued for it, as the message loop would.
    static void pumpMessages()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    std::unique_ptr<TForm1> form;
};

// A window's text.
inline std::wstring windowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// UTF-8 from a test's source as the wide text the window shows.
inline std::wstring wide(const char* utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
    text.pop_back();
    return text;
}
