#pragma once

// The pass over a block that goes through every line, for a log that streams in (and to find the
// order of names): the scanner marks line ends, brackets and the start of the phrase 64 bytes at a
// time, and most lines, chat with no mark or with a name met before, are handled from the marks
// of one window in a few instructions. Included by line_finder.h.

#include "tally/fast/pass/line_finder.h"

namespace tally::detail {

// kSwallows: a lead byte may swallow a separator after it. Such a line is decoded whole, and a
// swallowed line end ends no line.
template <class Codec>
template <bool kSwallows>
inline void LineFinder<Codec>::scanLines(bool skipLeadingLf, bool atEnd)
{
    const bool hasPhrase = m_phrase.size() >= 2;
    WindowMasks<Unit> window(
        m_data, m_size, hasPhrase ? m_phrase[0] : Unit(), hasPhrase ? m_phrase[1] : Unit(), hasPhrase);
    std::size_t lineStart = skipLeadingLf && m_size > 0 && m_data[0] == '\n' ? 1 : 0; // a CR LF cut in two
    std::size_t scanFrom = lineStart; // the line is scanned up to here
    LineEvents line;
    [[maybe_unused]] WindowSwallows swallows;
    if constexpr (kSwallows) {
        swallows.separators.emplace(*m_codec.table);
    }
    while (scanFrom < m_size) {
        if (scanFrom == lineStart) {
            // A fresh line: the window begins with it, so that short lines are never cut in two
            // by its edge, and the lines that end in the window are handled at once.
            window.startAt(lineStart);
            bool quick = true;
            if constexpr (kSwallows) {
                quick = swallowsNothing(lineStart, swallows);
            }
            if (quick) {
                lineStart = wholeLines(window, lineStart);
                if (lineStart == npos) {
                    return;
                }
                scanFrom = lineStart;
                if (lineStart != window.base()) {
                    continue;
                }
            }
            // A line longer than the window, the end of the log, or a swallowed separator: the
            // line-by-line path.
        }
        if constexpr (kSwallows) {
            followOn(window, scanFrom, swallows);
        } else {
            window.moveTo(scanFrom);
        }
        const std::size_t base = window.base();
        const std::uint64_t from = bitsFrom(scanFrom - base);
        std::uint64_t ends = window.lineEnds & from;
        if constexpr (kSwallows) {
            ends &= ~swallows.bits;
        }
        // The marks of this line within the window: up to its end, or to the window's end
        // (without a line end, the lowest-bit mask minus one is all ones).
        const std::uint64_t range = from & ((ends & (0 - ends)) - 1);
        if constexpr (kSwallows) {
            line.ambiguous |= (swallows.bits & range) != 0;
        }
        if ((window.opens | window.closes | window.phraseStarts) & range) {
            noteMarks(line, lineStart, base, window.opens & range, window.closes & range, window.phraseStarts & range);
        }
        if (!ends) {
            scanFrom = base + WindowMasks<Unit>::kWindow;
            continue;
        }
        if (!lineEndAt(base + static_cast<std::size_t>(std::countr_zero(ends)), lineStart, line)) {
            return;
        }
        scanFrom = lineStart;
    }
    if (lineStart < m_size && atEnd) {
        finishLine(line, lineStart, m_size, -1);
    }
}

// At a fresh line, where lead bytes may swallow a separator: notes what they swallow in the window
// from lineStart on, which is known as a line starts on a character boundary. true when they
// swallow nothing there, and the short-line path can take the window's lines.
template <class Codec> inline bool LineFinder<Codec>::swallowsNothing(std::size_t lineStart, WindowSwallows& swallows)
{
    swallows.separators->restart();
    swallows.base = lineStart;
    swallows.bits = swallows.separators->at(reinterpret_cast<const std::uint8_t*>(m_data), m_size, lineStart);
    return swallows.bits == 0;
}

// Where lead bytes may swallow a separator: moves the window on to the one holding scanFrom. The
// windows of a line follow on from its start, each right after the one before, as what the lead
// bytes swallow carries from one window to the next.
template <class Codec>
inline void LineFinder<Codec>::followOn(WindowMasks<Unit>& window, std::size_t scanFrom, WindowSwallows& swallows)
{
    if (scanFrom - window.base() >= WindowMasks<Unit>::kWindow) {
        window.startAt(window.base() + WindowMasks<Unit>::kWindow);
    }
    if (window.base() != swallows.base) {
        swallows.base = window.base();
        swallows.bits = swallows.separators->at(reinterpret_cast<const std::uint8_t*>(m_data), m_size, swallows.base);
    }
}

// Ends the line at the line end (or NUL) at p, and sets lineStart to the next. false when the pass
// stops there: the line ended the run with an error, or the NUL ended the log.
template <class Codec> inline bool LineFinder<Codec>::lineEndAt(std::size_t p, std::size_t& lineStart, LineEvents& line)
{
    const Unit u = m_data[p];
    if (endsLog(u) && p == lineStart) {
        m_sink.result().endedLog = true; // nothing but the NUL remains: no further line
        return false;
    }
    if (!finishLine(line, lineStart, p, u)) {
        return false;
    }
    if (endsLog(u)) {
        m_sink.result().endedLog = true;
        return false;
    }
    line = LineEvents();
    lineStart = nextLineStart(m_data, p, m_size);
    return true;
}

// Handles the lines that begin at lineStart or after and end within the window. Most chat
// lines cost a few instructions: no mark at all, or a name met before in brackets. Any other
// line goes the line-by-line path, as a line whose marks all lie in one window. Returns where the
// first line not handled begins, or npos when a line ended the run with an error.
template <class Codec>
inline std::size_t LineFinder<Codec>::wholeLines(const WindowMasks<Unit>& window, std::size_t lineStart)
{
    const std::size_t base = window.base();
    const std::uint64_t marks = window.opens | window.closes | window.phraseStarts;
    std::uint64_t from = bitsFrom(lineStart - base);
    std::uint64_t ends = window.lineEnds & from;
    while (ends) {
        const std::uint64_t range = from & ((ends & (0 - ends)) - 1);
        const std::size_t p = base + static_cast<std::size_t>(std::countr_zero(ends));
        const Unit u = m_data[p];
        if (endsLog(u)) {
            break; // the line-by-line path ends the log
        }
        if (!(marks & range)) {
            ++m_sink.result().lines;
        } else if (!knownNameLine(window, lineStart, range)) {
            LineEvents line;
            noteMarks(line, lineStart, base, window.opens & range, window.closes & range, window.phraseStarts & range);
            if (!finishLine(line, lineStart, p, u)) {
                return npos;
            }
        }
        lineStart = nextLineStart(m_data, p, m_size);
        from = bitsFrom(lineStart - base);
        ends = window.lineEnds & from;
    }
    return lineStart;
}

// A line within one window that is "[" and a name met before, "]", with no "]" before the "["
// and no phrase: counted and its name made current. false, with nothing done, for any other.
template <class Codec>
inline bool LineFinder<Codec>::knownNameLine(
    const WindowMasks<Unit>& window, std::size_t lineStart, std::uint64_t range)
{
    const std::uint64_t opens = window.opens & range;
    const std::uint64_t closes = window.closes & range;
    const std::uint64_t first = opens & (0 - opens);
    const std::uint64_t after = closes & ~(first | (first - 1));
    if (!first || !after || (closes & (first - 1)) || (window.phraseStarts & range)) {
        return false;
    }
    const std::size_t open = window.base() + static_cast<std::size_t>(std::countr_zero(first));
    if (mayBeSwallowed(lineStart, open)) {
        return false;
    }
    const std::size_t close = window.base() + static_cast<std::size_t>(std::countr_zero(after));
    if (!m_sink.knownName(open + 1, close)) {
        return false;
    }
    ++m_sink.result().lines;
    return true;
}

// Notes the brackets and phrase phraseStarts of a line found in one window, in the order they stand.
template <class Codec>
inline void LineFinder<Codec>::noteMarks(LineEvents& line, std::size_t lineStart, std::size_t base, std::uint64_t opens,
    std::uint64_t closes, std::uint64_t phraseStarts)
{
    const auto at = [base](std::uint64_t bits) { return base + static_cast<std::size_t>(std::countr_zero(bits)); };
    if (line.open == npos && opens) {
        const std::uint64_t first = opens & (0 - opens);
        line.open = at(first);
        line.ambiguous |= mayBeSwallowed(lineStart, line.open);
        // Closing brackets before it, then the first after it.
        for (std::uint64_t before = closes & (first - 1); before; before &= before - 1) {
            line.closeBefore = true;
            line.ambiguous |= mayBeSwallowed(lineStart, at(before));
        }
        closes &= ~(first - 1);
    }
    if (line.open == npos) {
        for (; closes; closes &= closes - 1) {
            line.closeBefore = true;
            line.ambiguous |= mayBeSwallowed(lineStart, at(closes));
        }
    } else if (line.closeAfter == npos && closes) {
        line.closeAfter = at(closes);
    }
    for (; phraseStarts; phraseStarts &= phraseStarts - 1) {
        const std::size_t p = at(phraseStarts);
        if (p + m_phrase.size() > m_size || !std::equal(m_phrase.begin(), m_phrase.end(), m_data + p)) {
            continue;
        }
        line.ambiguous |= mayBeSwallowed(lineStart, p);
        if (line.phraseAny == npos) {
            line.phraseAny = p;
        }
        if (line.open != npos && p > line.open && line.phraseAfterOpen == npos) {
            line.phraseAfterOpen = p;
        }
    }
}

// Handles the line [begin, end); next is its line end, or -1 at the end of the log. Returns
// false when the line ended the run with an error.
template <class Codec>
inline bool LineFinder<Codec>::finishLine(const LineEvents& line, std::size_t begin, std::size_t end, int next)
{
    // Most lines are chat: a name met before and no donation. They take no call.
    if (!line.ambiguous && line.phraseAny == npos) {
        if (line.open == npos) {
            ++m_sink.result().lines;
            return true;
        }
        if (line.closeAfter != npos && m_sink.knownName(line.open + 1, line.closeAfter)) {
            ++m_sink.result().lines;
            return true;
        }
    }
    return finishOtherLine(line, begin, end, next);
}

template <class Codec>
bool LineFinder<Codec>::finishOtherLine(const LineEvents& line, std::size_t begin, std::size_t end, int next)
{
    return m_rules.otherLine(line, begin, end, next, ++m_sink.result().lines);
}

} // namespace tally::detail
