#pragma once

#include "tally/rules/line_ends.h"
#include "tally/rules/long_line.h"

#include <cstdint>

#include <string>
#include <string_view>

namespace tally {

// Splits decoded text into lines, block by block, by the rules of line_ends.h. A line end at the
// very end gives no empty last line; everything from the first U+0000 on is ignored.
class LineSplitter {
public:
    // A line longer than longLineUnits is not held: a LongLine reads it as it comes.
    explicit LineSplitter(std::size_t longLineUnits = SIZE_MAX)
        : m_longLineUnits(longLineUnits)
    {
    }

    // Calls onLine(std::u16string_view) for each line completed by text, or onLine(LineSteps&&)
    // for one longer than longLineUnits. Returns false once the log has ended at a U+0000; later
    // text is ignored.
    template <class OnLine> bool feed(std::u16string_view text, OnLine&& onLine);

    // Ends the text: a last line without a line end is still a line.
    template <class OnLine> void finish(OnLine&& onLine);

private:
    void appendPartial(std::u16string_view text);

    std::size_t m_longLineUnits;
    LongLine m_longLine;
    bool m_long = false; // the line in progress is read by m_longLine, not held in m_partial
    std::u16string m_partial; // the start of a line whose end is in a later block
    bool m_skipLf = false; // the last block ended in CR, whose LF may open the next one
    bool m_ended = false;
};

template <class OnLine> bool LineSplitter::feed(std::u16string_view text, OnLine&& onLine)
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
            appendPartial(text.substr(i));
            return true;
        }
        const char16_t end = text[j];
        // A U+0000 right after a line end (or at the start) ends the log without another line.
        if (!endsLog(end) || j > i || !m_partial.empty() || m_long) {
            if (m_long) {
                m_longLine.feed(text.substr(i, j - i));
                m_long = false;
                onLine(m_longLine.finish());
            } else if (m_partial.empty()) {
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

inline void LineSplitter::appendPartial(std::u16string_view text)
{
    if (!m_long && m_partial.size() + text.size() > m_longLineUnits) {
        m_long = true;
        m_longLine.feed(m_partial);
        m_partial.clear();
        m_partial.shrink_to_fit();
    }
    if (m_long) {
        m_longLine.feed(text);
    } else {
        m_partial.append(text);
    }
}

template <class OnLine> void LineSplitter::finish(OnLine&& onLine)
{
    if (!m_ended && m_long) {
        m_long = false;
        onLine(m_longLine.finish());
    } else if (!m_ended && !m_partial.empty()) {
        onLine(std::u16string_view(m_partial));
        m_partial.clear();
    }
    m_ended = true;
}

} // namespace tally
