#include "app/win32/log_view.h"

#include "app/window_rules.h"

#include <richedit.h>

#include <algorithm>

namespace {

// The view's lines as the append rule reads them.
class CachedLines : public window_rules::ViewLines {
public:
    CachedLines(const std::deque<std::size_t>& lines, std::size_t length)
        : m_lines(lines)
        , m_length(length)
    {
    }
    std::size_t length() const override { return m_length; }
    std::size_t lineCount() const override { return m_lines.size(); }
    std::size_t lineLength(std::size_t index) const override { return m_lines[index]; }

private:
    const std::deque<std::size_t>& m_lines;
    std::size_t m_length;
};

// The control's text as it holds it: one "\r" per paragraph mark.
std::wstring controlText(HWND control)
{
    GETTEXTLENGTHEX lengthQuery { GTL_NUMCHARS | GTL_PRECISE, 1200 };
    const auto length = static_cast<std::size_t>(SendMessageW(control, EM_GETTEXTLENGTHEX,
        reinterpret_cast<WPARAM>(&lengthQuery), 0));
    std::wstring text(length + 1, L'\0');
    GETTEXTEX query {};
    query.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    query.flags = GT_DEFAULT;
    query.codepage = 1200; // UTF-16
    const auto copied
        = static_cast<std::size_t>(SendMessageW(control, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&query),
            reinterpret_cast<LPARAM>(text.data())));
    text.resize(copied);
    return text;
}

void select(HWND control, std::size_t from, std::size_t to)
{
    CHARRANGE range { static_cast<LONG>(from), static_cast<LONG>(to) };
    SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

} // namespace

const wchar_t* richEditClass()
{
    static const wchar_t* const name = [] {
        if (LoadLibraryW(L"msftedit.dll") != nullptr) {
            return MSFTEDIT_CLASS;
        }
        if (LoadLibraryW(L"riched20.dll") != nullptr) {
            return RICHEDIT_CLASSW;
        }
        return L"";
    }();
    return name;
}

LogView::LogView(HWND parent, HINSTANCE instance, int id)
{
    // No ES_AUTOHSCROLL: the text wraps at the view's width. Without ES_NOHIDESEL the control
    // hides the selection while it lacks the focus, and without ES_DISABLENOSCROLL a scroll bar
    // shows only while the text does not fit.
    m_handle = CreateWindowExW(WS_EX_CLIENTEDGE, richEditClass(), L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
        0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    // Lines wrap at the view's width (a target line width of 0), whatever the scroll bars.
    SendMessageW(m_handle, EM_SETTARGETDEVICE, 0, 0);
    // The control's own default is 32,767 characters for typing; the view holds the same as the
    // append rule allows.
    SendMessageW(m_handle, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(window_rules::kViewCapacity));
    m_lineLengths.push_back(0);
    SendMessageW(m_handle, EM_SETMODIFY, FALSE, 0);
}

void LogView::readBackEdits()
{
    // The control marks itself modified when the user edits it; a flush clears the mark again, so
    // the lines kept here are read back only after the user has typed.
    if (SendMessageW(m_handle, EM_GETMODIFY, 0, 0) == 0) {
        return;
    }
    const std::wstring text = controlText(m_handle);
    m_lineLengths.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            m_lineLengths.push_back(i - start);
            start = i + 1;
        }
    }
    m_lineLengths.push_back(text.size() - start);
    m_length = text.size();
    m_controlLength = text.size();
    SendMessageW(m_handle, EM_SETMODIFY, FALSE, 0);
}

void LogView::appendLine(std::u16string_view text)
{
    if (m_pendingDrop == 0 && m_pendingStart == m_pendingInsert.size()) {
        readBackEdits(); // nothing pending, so the user may have typed since the last flush
    }
    const window_rules::AppendEdit edit = window_rules::planAppend(CachedLines(m_lineLengths, m_length), text);

    // The oldest lines go: first from what the control holds, then from what is pending.
    if (edit.dropLength > 0) {
        const std::size_t fromControl = std::min(edit.dropLength, m_controlLength - m_pendingDrop);
        m_pendingDrop += fromControl;
        m_pendingStart += edit.dropLength - fromControl;
        m_lineLengths.erase(m_lineLengths.begin(), m_lineLengths.begin() + static_cast<std::ptrdiff_t>(edit.dropLines));
        if (m_lineLengths.empty()) {
            m_lineLengths.push_back(0);
        }
        m_length -= edit.dropLength;
    }
    // What was dropped from the pending text is let go of once it is most of it.
    if (m_pendingStart > 4096 && m_pendingStart * 2 > m_pendingInsert.size()) {
        m_pendingInsert.erase(0, m_pendingStart);
        m_pendingStart = 0;
    }

    // The control keeps a paragraph mark as one "\r".
    for (const char16_t unit : edit.insert) {
        if (unit == u'\n') {
            m_pendingInsert += L'\r';
            m_lineLengths.push_back(0);
        } else {
            m_pendingInsert += static_cast<wchar_t>(unit);
            ++m_lineLengths.back();
        }
    }
    m_length += edit.insert.size();
}

void LogView::flush()
{
    if (m_pendingDrop == 0 && m_pendingStart == m_pendingInsert.size()) {
        return;
    }
    if (m_pendingDrop > 0) {
        select(m_handle, 0, m_pendingDrop);
        SendMessageW(m_handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    const std::size_t kept = m_controlLength - m_pendingDrop;
    select(m_handle, kept, kept);
    // Not undoable (FALSE), and the history of the user's earlier edits goes, as its positions no
    // longer hold. The caret ends after the insertion.
    SendMessageW(m_handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(m_pendingInsert.c_str() + m_pendingStart));
    SendMessageW(m_handle, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessageW(m_handle, EM_SETMODIFY, FALSE, 0);
    m_controlLength = m_length;
    m_pendingDrop = 0;
    m_pendingInsert.clear();
    m_pendingStart = 0;
}

std::wstring LogView::text()
{
    flush();
    std::wstring text = controlText(m_handle);
    for (wchar_t& unit : text) {
        if (unit == L'\r') {
            unit = L'\n';
        }
    }
    return text;
}

std::size_t LogView::length()
{
    flush();
    return controlText(m_handle).size();
}
