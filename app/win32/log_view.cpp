#include "app/win32/log_view.h"

#include "app/window_rules.h"

#include <richedit.h>

#include <vector>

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
    // The control's own default is 32,767 characters for typing; the view holds the same as the
    // append rule allows.
    SendMessageW(m_handle, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(window_rules::kViewCapacity));
    m_lineLengths.push_back(0);
    SendMessageW(m_handle, EM_SETMODIFY, FALSE, 0);
}

const std::deque<std::size_t>& LogView::lineLengths()
{
    // The control marks itself modified when the user edits it; appending clears the mark again,
    // so the lines kept here are read back only after the user has typed.
    if (SendMessageW(m_handle, EM_GETMODIFY, 0, 0) != 0) {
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
        SendMessageW(m_handle, EM_SETMODIFY, FALSE, 0);
    }
    return m_lineLengths;
}

void LogView::appendLine(std::u16string_view text)
{
    const window_rules::AppendEdit edit = window_rules::planAppend(CachedLines(lineLengths(), m_length), text);

    if (edit.dropLength > 0) {
        select(m_handle, 0, edit.dropLength);
        SendMessageW(m_handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        m_lineLengths.erase(m_lineLengths.begin(), m_lineLengths.begin() + static_cast<std::ptrdiff_t>(edit.dropLines));
        if (m_lineLengths.empty()) {
            m_lineLengths.push_back(0);
        }
        m_length -= edit.dropLength;
    }

    // The control keeps a paragraph mark as one "\r".
    std::wstring insert(edit.insert.size(), L'\0');
    for (std::size_t i = 0; i < edit.insert.size(); ++i) {
        insert[i] = edit.insert[i] == u'\n' ? L'\r' : static_cast<wchar_t>(edit.insert[i]);
        if (insert[i] == L'\r') {
            m_lineLengths.push_back(0);
        } else {
            ++m_lineLengths.back();
        }
    }
    m_length += insert.size();
    select(m_handle, m_length - insert.size(), m_length - insert.size());
    // Not undoable (FALSE), and the history of the user's earlier edits goes, as its positions no
    // longer hold. The caret ends after the insertion.
    SendMessageW(m_handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(insert.c_str()));
    SendMessageW(m_handle, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessageW(m_handle, EM_SETMODIFY, FALSE, 0);
}

std::wstring LogView::text() const
{
    std::wstring text = controlText(m_handle);
    for (wchar_t& unit : text) {
        if (unit == L'\r') {
            unit = L'\n';
        }
    }
    return text;
}

std::size_t LogView::length() const { return controlText(m_handle).size(); }
