#pragma once

#include "tally/rules/line_ends.h"

#include <string>
#include <string_view>

namespace tally {

// Splits decoded text into lines, block by block, by the rules of line_ends.h. A line end at the
// very end gives no empty last line; everything from the first U+0000 on is ignored.
class LineSplitter {
public:
    // Calls onLine(std::u16string_view) for each line completed by text. Returns false once the
    // log has ended at a U+0000; later text is ignored.
    template <class OnLine>
    bool feed(std::u16string_view text, OnLine&& onLine);

    // Ends the text: a last line without a line end is still a line.
    template <class OnLine>
    void finish(OnLine&& onLine);

private:
    std::u16string m_partial; // the start of a line whose end is in a later block
    bool m_skipLf = false;    // the last block ended in CR, whose LF may open the next one
    bool m_ended = false;
};

template <class OnLine>
bool LineSplitter::feed(std::u16string_view text, OnLine&& onLine)
{
    if (m_ended) {
        return false;
    }
    std::size_t i = 0;
    if (m_skipLf && !text.empty()) {
        m_skipLf = false;
        if (text[0] == u'\n') {
            i = 1;
        }
    }
    const std::size_t n = text.size();
    while (i < n) {
        std::size_t j = i;
        while (j < n && !endsLine(text[j])) {
            ++j;
        }
        if (j == n) {
            m_partial.append(text.substr(i));
            return true;
        }
        const char16_t end = text[j];
        // A U+0000 right after a line end (or at the start) ends the log without another line.
        if (!endsLog(end) || j > i || !m_partial.empty()) {
            if (m_partial.empty()) {
                onLine(text.substr(i, j - i));
            } else {
                m_partial.append(text.substr(i, j - i));
                onLine(std::u16string_view(m_partial));
                m_partial.clear();
            }
        }
        if (endsLog(end)) {
            m_ended = true;
            return false;
        }
        i = j + 1;
        if (end == u'\r') {
            if (i < n) {
                if (text[i] == u'\n') {
                    ++i;
                }
            } else {
                m_skipLf = true;
            }
        }
    }
    return true;
}

template <class OnLine>
void LineSplitter::finish(OnLine&& onLine)
{
    if (!m_ended && !m_partial.empty()) {
        onLine(std::u16string_view(m_partial));
        m_partial.clear();
    }
    m_ended = true;
}

} // namespace tally
