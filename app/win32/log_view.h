#pragma once

#include "app/window_rules.h"

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The window's log view: a rich-edit control whose text the user may edit, to which the run appends
// its echo lines. When the view is full its oldest lines give way.
class LogView {
public:
    // Creates the control as a child of parent.
    LogView(HWND parent, HINSTANCE instance, int id);

    HWND handle() const { return m_handle; }

    // Adds text as a line of its own at the end, by window_rules::planAppend: when the view would
    // go past its capacity, its oldest lines give way first. Never fails.
    void appendLine(std::u16string_view text);

    // Between these, appended lines are gathered apart from the control and go into it in one edit
    // at the end: the control lays its text out again at every edit, which for a run of thousands
    // of lines one by one takes minutes. The text is the same as appending them one by one;
    // nothing else may change the view in between.
    void beginAppending();
    void endAppending();

    // The text, each paragraph mark given as "\n".
    std::wstring text() const;
    // Characters in the view, each line break counting one.
    std::size_t length() const;

private:
    // Applies an edit of the append rule to the control.
    void applyEdit(const window_rules::AppendEdit& edit);

    HWND m_handle;
    window_rules::GatheredAppends m_gathered; // between beginAppending and endAppending
};

// The class of the rich-edit control this system has (the newer of the two libraries that offer
// one); it loads the library on the first call. Empty when neither can be loaded.
const wchar_t* richEditClass();
