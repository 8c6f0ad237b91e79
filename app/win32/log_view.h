#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// The window's log view: a rich-edit control whose text the user may edit, to which the run appends
// its echo lines. When the view is full its oldest lines give way.
class LogView {
public:
    // Creates the control as a child of parent. Needs the rich-edit library loaded.
    LogView(HWND parent, HINSTANCE instance, int id);

    HWND handle() const { return m_handle; }

    // Adds text as a line of its own at the end, dropping the oldest lines when it would not fit.
    void appendLine(std::u16string_view text);

    // The text, each paragraph mark given as "\n".
    std::wstring text() const;
    // Characters in the view, each line break counting one.
    std::size_t length() const;

private:
    // The lengths of the view's lines, read again from the control when the user has changed it.
    const std::deque<std::size_t>& lineLengths();

    HWND m_handle;
    std::deque<std::size_t> m_lineLengths;
    std::size_t m_length = 0;
};

// The class of the rich-edit control this system has (the newest of the two libraries that
// offer one); it loads the library on the first call. Empty when neither can be loaded.
const wchar_t* richEditClass();
