#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// The window's log view: a rich-edit control whose text the user may edit, to which the run appends
// its echo lines. When the view is full its oldest lines give way.
//
// Appended lines reach the control at flush(), all at once: editing the control line by line costs
// a reflow of its text each time, which for a run of thousands of lines takes minutes. The run is
// synchronous, so nothing is drawn meanwhile anyway; the window flushes before a dialog and when
// the run ends, and reading the text flushes first.
class LogView {
public:
    // Creates the control as a child of parent. Needs the rich-edit library loaded.
    LogView(HWND parent, HINSTANCE instance, int id);

    HWND handle() const { return m_handle; }

    // Adds text as a line of its own at the end, dropping the oldest lines when it would not fit.
    void appendLine(std::u16string_view text);
    // Hands the lines appended since the last flush to the control.
    void flush();

    // The text, each paragraph mark given as "\n".
    std::wstring text();
    // Characters in the view, each line break counting one.
    std::size_t length();

private:
    // Reads the lengths of the lines again when the user has changed the control.
    void readBackEdits();

    HWND m_handle;
    // The view as it is once pending edits are flushed: its lines' lengths and its length.
    std::deque<std::size_t> m_lineLengths;
    std::size_t m_length = 0;
    // What the control holds now, and the edits it has not had yet: characters to remove from its
    // start, then text to add at its end (from m_pendingStart on).
    std::size_t m_controlLength = 0;
    std::size_t m_pendingDrop = 0;
    std::wstring m_pendingInsert;
    std::size_t m_pendingStart = 0;
};

// The class of the rich-edit control this system has (the newest of the two libraries that
// offer one); it loads the library on the first call. Empty when neither can be loaded.
const wchar_t* richEditClass();
