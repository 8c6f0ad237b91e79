#include "app/win32/log_view.h"

#include "app/win32/wide_text.h"

#include <richedit.h>

namespace {

// The control's text as it holds it: one "\r" per paragraph mark.
std::wstring controlText(HWND control)
{
    GETTEXTLENGTHEX lengthQuery { GTL_NUMCHARS | GTL_PRECISE, 1200 };
    const auto length = static_cast<std::size_t>(
        SendMessageW(control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthQuery), 0));
    std::wstring text(length + 1, L'\0');
    GETTEXTEX query {};
    query.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    query.flags = GT_DEFAULT;
    query.codepage = 1200; // UTF-16
    const auto copied = static_cast<std::size_t>(
        SendMessageW(control, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&query), reinterpret_cast<LPARAM>(text.data())));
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
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0,
        0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    // Lines wrap at the view's width (a target line width of 0), whatever the scroll bars.
    SendMessageW(m_handle, EM_SETTARGETDEVICE, 0, 0);
    // The control's own default is 32,767 characters for typing; the view holds what the append
    // rule allows.
    SendMessageW(m_handle, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(window_rules::kViewCapacity));
}

void LogView::appendLine(std::u16string_view text)
{
    if (m_gathered.gathering()) {
        m_gathered.appendLine(text);
        return;
    }
    beginAppending();
    m_gathered.appendLine(text);
    endAppending();
}

void LogView::beginAppending()
{
    if (!m_gathered.gathering()) {
        std::wstring text = this->text();
        m_gathered.begin(std::u16string(asUtf16(text)));
    }
}

void LogView::endAppending()
{
    if (const std::optional<window_rules::AppendEdit> edit = m_gathered.end()) {
        applyEdit(*edit);
    }
}

void LogView::applyEdit(const window_rules::AppendEdit& edit)
{
    // The control keeps a paragraph mark as one "\r".
    std::wstring insert = toWide(edit.insert);
    for (wchar_t& unit : insert) {
        if (unit == L'\n') {
            unit = L'\r';
        }
    }
    const LONG length = static_cast<LONG>(this->length());
    if (edit.dropLength >= static_cast<std::size_t>(length)) {
        // A run whose lines fill the view on their own replaces all of it in one edit: removing
        // the old text first makes the control lay out what is left, which grows with every run.
        select(m_handle, 0, static_cast<std::size_t>(length));
    } else {
        if (edit.dropLength > 0) {
            select(m_handle, 0, edit.dropLength);
            SendMessageW(m_handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        }
        const LONG end = static_cast<LONG>(this->length());
        select(m_handle, end, end);
    }
    // Not undoable (FALSE), and the history of the user's earlier edits goes, as its positions no
    // longer hold. The caret ends after the insertion.
    SendMessageW(m_handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(insert.c_str()));
    SendMessageW(m_handle, EM_EMPTYUNDOBUFFER, 0, 0);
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

std::size_t LogView::length() const
{
    GETTEXTLENGTHEX query { GTL_NUMCHARS | GTL_PRECISE, 1200 };
    return static_cast<std::size_t>(SendMessageW(m_handle, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&query), 0));
}
