#pragma once

// The pass over a block that looks for the donation phrase first, as a search for a word would,
// and then only at the lines around each place it stands: most lines are chat that can never
// count, and this way they cost no more than the look for the phrase. Included by line_finder.h.
//
// A line that sets a name but holds no donation is read only when it sets the name in effect at a
// donation or at the block's end, so the block lists only those names: the order in which names
// are first met is found afterwards (name_order.h). The line numbers are counted only where a
// donation needs one (an echo line in UTF-16, an error, every donation when they are listed).
//
// Where a lead byte may swallow the separator after it (Windows' CP949), what the search reads of
// the structure is checked for an odd run of lead bytes before it: a swallowed line end is no
// line end, and a donation line holding a swallowed separator is decoded whole, as the
// line-by-line pass does. The block begins on a character boundary, as it is cut only after a
// line end that surely ends a line.

#include "tally/fast/pass/line_finder.h"

#include <algorithm>
#include <bit>

namespace tally::detail {

template <class Codec>
template <bool kSwallows>
PhraseUnits<typename Codec::Unit> LineFinder<Codec>::startSearch(std::size_t start, bool atEnd)
{
    m_search = SearchState {};
    m_search.blockStart = m_search.skipUntil = m_search.nameFloor = m_search.countedTo = start;
    m_search.atEnd = atEnd;
    m_sink.shareNames();
    m_search.kernel = activeKernel();
    const std::size_t length = m_phrase.size();
    PhraseUnits<Unit> units { length > 0 ? m_phrase[0] : Unit(), length > 0 ? m_phrase[length - 1] : Unit(),
        length > 0 ? length - 1 : 0 };
    if constexpr (kSwallows) {
        units.leads = LeadRange { m_swallowing->leadLow(), m_swallowing->leadHigh() };
        m_search.leads = units.leads;
        m_search.leadsMarked = units.leads.low <= units.leads.high;
    }
    return units;
}

template <class Codec> template <bool kSwallows> void LineFinder<Codec>::searchLines(bool skipLeadingLf, bool atEnd)
{
    const std::size_t start = skipLeadingLf && m_size > 0 && m_data[0] == '\n' ? 1 : 0; // a CR LF cut in two
    const PhraseUnits<Unit> units = startSearch<kSwallows>(start, atEnd);
    // Where lead bytes may swallow a line end, the masks mark the lead bytes too, if they are one
    // range of bytes; else they are looked for apart.
    const bool leadsMarked = kSwallows && m_search.leadsMarked;
    [[maybe_unused]] std::optional<SwallowedSeparators> separators;
    if constexpr (kSwallows) {
        separators.emplace(*m_swallowing);
    }
    SearchWindows windows { units, separators ? &*separators : nullptr, leadsMarked, m_size };
    SearchRun run;
    std::size_t base = start;
    // The windows a run at a time, as far as the phrase's last unit lies within the block; the last
    // few windows, and one with a NUL, one at a time.
    while (base < windows.textEnd) {
        const std::size_t full = base + 64 + units.distance <= m_size
            ? std::min(SearchRun::kMostWindows, (m_size - units.distance - base) / 64)
            : 0;
        if (full > 0) {
            searchRun<kSwallows>(m_search.kernel, m_data, m_size, base, full, units, windows.separators, leadsMarked,
                windows.count, run);
            if (!runHits<kSwallows>(run, base, windows.stopsBefore)) {
                return;
            }
            if (run.windows > 0) {
                windows.stopsBefore = run.stops[run.windows - 1];
                base += 64 * run.windows;
            }
            if (run.windows == full) {
                continue;
            }
        }
        if (!searchWindow<kSwallows>(base, full > 0, windows)) {
            return;
        }
        base += 64;
    }
    const std::size_t lastLineStart = windows.count.lastEnds
        ? windows.count.lastEndsBase + 64 - static_cast<std::size_t>(std::countl_zero(windows.count.lastEnds))
        : start;
    endSearch(windows.textEnd, lastLineStart, windows.count.lineEnds);
}

// The phrases of the windows of a run that hold a candidate, from base. stopsBefore: the line ends
// of the window before the run. false when one ended the run with an error.
template <class Codec>
template <bool kSwallows>
bool LineFinder<Codec>::runHits(const SearchRun& run, std::size_t base, std::uint64_t stopsBefore)
{
    const std::size_t length = m_phrase.size();
    if (length == 0) {
        return true; // no phrase: no candidate
    }
    const PhraseCompare isPhrase(m_phrase);
    for (std::uint32_t hits = run.withCandidates; hits; hits &= hits - 1) {
        const auto w = static_cast<std::size_t>(std::countr_zero(hits));
        const std::size_t windowBase = base + 64 * w;
        const WindowStops window { windowBase, run.stops[w], w > 0 ? run.stops[w - 1] : stopsBefore,
            w + 1 < run.windows ? run.stops[w + 1] : 0 };
        for (std::uint64_t candidates = run.candidates[w]; candidates; candidates &= candidates - 1) {
            const std::size_t p = windowBase + static_cast<std::size_t>(std::countr_zero(candidates));
            if (p >= m_search.skipUntil && p + length <= m_size && isPhrase(m_data + p)
                && !searchHit<kSwallows>(p, window)) {
                return false;
            }
        }
    }
    return true;
}

// The window at base on its own: one near the block's end (full: all 64 units and the phrase's
// distance after them lie within the block), or one with a NUL, which ends the log and the text.
// false when a phrase in it ended the run with an error.
template <class Codec>
template <bool kSwallows>
bool LineFinder<Codec>::searchWindow(std::size_t base, bool full, SearchWindows& windows)
{
    const std::size_t count = std::min<std::size_t>(64, m_size - base);
    PhraseMasks masks = full ? phraseMasks<kSwallows>(m_search.kernel, m_data + base, windows.units)
                             : plainPhraseMasks<kSwallows>(m_data + base, count, m_size - base, windows.units);
    if constexpr (kSwallows) {
        dropSwallowedLineEnds(masks, *windows.separators, reinterpret_cast<const std::uint8_t*>(m_data), m_size, base,
            windows.leadsMarked);
    }
    std::uint64_t stops = masks.lineFeeds | masks.returns;
    if (masks.nuls) {
        const std::uint64_t nul = masks.nuls & (0 - masks.nuls);
        stops |= nul;
        masks.candidates &= nul - 1;
        masks.lineFeeds &= nul - 1;
        masks.returns &= nul - 1;
        masks.lineEnds = static_cast<unsigned>(std::popcount(lineEndBits(masks)));
        windows.textEnd = base + static_cast<std::size_t>(std::countr_zero(masks.nuls));
    }
    windows.count.add(masks, base, count);
    SearchRun one;
    one.candidates[0] = masks.candidates;
    one.stops[0] = stops;
    one.withCandidates = masks.candidates ? 1 : 0;
    one.windows = 1;
    const bool done = runHits<kSwallows>(one, base, windows.stopsBefore);
    windows.stopsBefore = stops;
    return done;
}

// After the last window: the name in effect at the block's end (or where a NUL ended the log) and
// the block's count of lines, lineEnds and the last line's.
template <class Codec>
void LineFinder<Codec>::endSearch(std::size_t textEnd, std::size_t lastLineStart, std::uint64_t lineEnds)
{
    if (textEnd < m_size) {
        m_sink.result().endedLog = true;
        lineEnds += textEnd > lastLineStart ? 1 : 0; // the line the NUL ends
        nameBefore(textEnd);
    } else {
        lineEnds += m_search.atEnd && lastLineStart < m_size ? 1 : 0; // a last line without a line end
        nameBefore(m_search.atEnd ? m_size : lastLineStart);
    }
    m_sink.result().lines = lineEnds;
}

// The phrase at p, on a line not handled yet: that line is a donation line, with the name of its
// own brackets or of the last line before it that set one. false when it ended the run with an
// error.
template <class Codec>
template <bool kSwallows>
bool LineFinder<Codec>::searchHit(std::size_t p, const WindowStops& window)
{
    // The line's ends from the masks, where they lie in this window or the one before.
    const std::size_t at = p - window.base;
    const std::uint64_t before = window.stops & ((std::uint64_t { 1 } << at) - 1);
    // Where the line starts is as likely in this window as in the one before: both are worked out,
    // and one chosen without a branch. So is where it ends, in this window or the next.
    const std::size_t startHere = window.base + 64 - static_cast<std::size_t>(std::countl_zero(before));
    const std::size_t startBefore = window.base - static_cast<std::size_t>(std::countl_zero(window.stopsBefore));
    const bool startKnown = before || (window.base >= m_search.blockStart + 64 && window.stopsBefore);
    const std::size_t begin = !startKnown ? lineBegin(p) : before ? startHere : startBefore;
    const std::size_t after = at + m_phrase.size();
    const std::uint64_t ahead = window.stops & bitsFrom(after);
    // A stop in the window after, past the phrase's end (which may reach into it).
    const std::uint64_t aheadNext = window.stopsAfter & bitsFrom(after >= 64 ? after - 64 : 0);
    const std::size_t endHere = window.base + static_cast<std::size_t>(std::countr_zero(ahead));
    const std::size_t endNext = window.base + 64 + static_cast<std::size_t>(std::countr_zero(aheadNext));
    const std::size_t end = !(ahead || aheadNext)
        ? lineEnd(std::min(std::max(p + m_phrase.size(), window.base + 64), m_size))
        : ahead ? endHere
                : endNext;
    if (end == m_size && !m_search.atEnd) {
        return true; // not a whole line: the block's caller never leaves one
    }
    const int next = end == m_size ? -1 : m_data[end];
    m_search.skipUntil = end;
    // A line of one window, the usual donation line, has its brackets and apostrophes found at once.
    const bool marked = end - begin <= 64 && begin + 64 <= m_size;
    // Where lead bytes may swallow a separator, the marks tell which lead bytes stand where.
    constexpr bool kLeads = kSwallows && sizeof(Unit) == 1;
    const bool leadsMarked = kLeads && marked && m_search.leadsMarked;
    const LineMarks marks = !marked ? LineMarks {}
        : leadsMarked               ? lineMarks<kLeads>(m_search.kernel, m_data + begin, m_search.leads)
                                    : lineMarks<false>(m_search.kernel, m_data + begin, m_search.leads);
    const std::uint64_t range = end - begin >= 64 ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << (end - begin)) - 1;
    LineEvents line
        = marked ? markedEvents(begin, marks.opens & range, marks.closes & range) : bracketEvents(begin, end);
    line.ambiguous |= leadsMarked ? swallowedAmong(begin, marks, range) : swallowedWithin(begin, end);
    line.phraseAny = p;
    line.ambiguous |= mayBeSwallowed(begin, p);
    if (line.open != npos) {
        line.phraseAfterOpen = p > line.open ? p : findPhrase(line.open + 1, end);
        line.ambiguous |= line.phraseAfterOpen != npos && mayBeSwallowed(begin, line.phraseAfterOpen);
    }
    const bool applies = line.bracketApplies();
    const std::size_t nameBegin = line.open + 1;
    const std::size_t nameEnd = line.closeAfter == npos ? nameBegin : line.closeAfter;
    m_search.numberAt = begin;
    if (marked && applies && !line.ambiguous && line.phraseAfterOpen == p) {
        // "[NAME] ... 'TEXT' PHRASE": the name found by its bytes, which tells that they are whole,
        // and the text between the first two apostrophes after the "[", as the reader's otherLine() reads it.
        if (m_sink.sharedRawName(nameBegin, nameEnd)) {
            m_search.nameFloor = end;
            std::size_t first = npos;
            std::size_t second = npos;
            std::size_t lastSpace = npos;
            std::uint64_t quotes = marks.quotes & range & ~((std::uint64_t { 1 } << (nameBegin - begin)) - 1);
            if (quotes && (quotes & (quotes - 1))) {
                first = begin + static_cast<std::size_t>(std::countr_zero(quotes));
                quotes &= quotes - 1;
                second = begin + static_cast<std::size_t>(std::countr_zero(quotes));
                const std::uint64_t spaces = marks.spaces & ~bitsFrom(second - begin) & bitsFrom(first + 1 - begin);
                lastSpace = spaces ? begin + 63 - static_cast<std::size_t>(std::countl_zero(spaces)) : npos;
            }
            return m_rules.quotedDonation(first, second, 0, lastSpace);
        }
    }
    // Where the bytes alone cannot tell that the line sets a name, its decoded text decides, and
    // the name before it must be in effect first.
    if (!applies || line.ambiguous || !m_codec.bracketTextIsWhole(m_data, nameBegin, nameEnd)) {
        nameBefore(begin);
    }
    m_search.nameFloor = end;
    return m_rules.otherLine(line, begin, end, next, 0);
}

// The brackets of the line from begin, from the masks of its "[" and "]" (bit k: the unit at
// begin + k), as bracketEvents() finds them.
template <class Codec>
typename LineFinder<Codec>::LineEvents LineFinder<Codec>::markedEvents(
    std::size_t begin, std::uint64_t opens, std::uint64_t closes) const
{
    LineEvents line;
    const std::uint64_t first = opens & (0 - opens);
    for (std::uint64_t before = first ? closes & (first - 1) : closes; before; before &= before - 1) {
        line.closeBefore = true;
        line.ambiguous |= mayBeSwallowed(begin, begin + static_cast<std::size_t>(std::countr_zero(before)));
    }
    if (first) {
        line.open = begin + static_cast<std::size_t>(std::countr_zero(first));
        line.ambiguous |= mayBeSwallowed(begin, line.open);
        const std::uint64_t after = closes & ~(first | (first - 1));
        line.closeAfter = after ? begin + static_cast<std::size_t>(std::countr_zero(after)) : npos;
    }
    return line;
}

// The brackets of the line [begin, end), as noteMarks() notes them.
template <class Codec>
typename LineFinder<Codec>::LineEvents LineFinder<Codec>::bracketEvents(std::size_t begin, std::size_t end) const
{
    LineEvents line;
    line.open = find(begin, end, '[');
    const std::size_t closesEnd = line.open == npos ? end : line.open;
    for (std::size_t close = find(begin, closesEnd, ']'); close != npos; close = find(close + 1, closesEnd, ']')) {
        line.closeBefore = true;
        line.ambiguous |= mayBeSwallowed(begin, close);
    }
    if (line.open != npos) {
        line.ambiguous |= mayBeSwallowed(begin, line.open);
        line.closeAfter = find(line.open + 1, end, ']');
    }
    return line;
}

// The start of the line holding p.
template <class Codec> std::size_t LineFinder<Codec>::lineBegin(std::size_t p) const
{
    while (p > m_search.blockStart
        && ((m_data[p - 1] != Unit('\n') && m_data[p - 1] != Unit('\r')) || swallowedAt(p - 1))) {
        --p;
    }
    return p;
}

// The line end at or after p (a NUL too), or the block's end.
template <class Codec> std::size_t LineFinder<Codec>::lineEnd(std::size_t p) const
{
    while (p < m_size && (!endsLine(m_data[p]) || swallowedAt(p))) {
        ++p;
    }
    return p;
}

// Whether a lead byte swallows the separator at p, where lead bytes may.
template <class Codec> bool LineFinder<Codec>::swallowedAt(std::size_t p) const
{
    return m_swallowing != nullptr
        && m_swallowing->separatorSwallowed(
            reinterpret_cast<const std::uint8_t*>(m_data) + m_search.blockStart, p - m_search.blockStart);
}

// Whether a lead byte swallows any separator of the line [begin, end), where lead bytes may.
template <class Codec> bool LineFinder<Codec>::swallowedWithin(std::size_t begin, std::size_t end) const
{
    if (m_swallowing == nullptr) {
        return false;
    }
    // A line begins on a character boundary, where the scan can start.
    SwallowedSeparators separators(*m_swallowing);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_data);
    for (std::size_t base = begin; base < end; base += SwallowedSeparators::kWindow) {
        const std::uint64_t swallowed = separators.at(bytes, m_size, base);
        if (swallowed & ~bitsFrom(end - base)) {
            return true;
        }
    }
    return false;
}

// As swallowedWithin, for a line whose marks hold its lead bytes and line ends; range: the line's
// bits of them.
template <class Codec>
bool LineFinder<Codec>::swallowedAmong(std::size_t begin, const LineMarks& marks, std::uint64_t range) const
{
    // A line begins on a character boundary, where lead bytes pair up.
    std::uint64_t takenAtStart = 0;
    const std::uint64_t separators
        = secondBytes(marks.leads, takenAtStart) & (marks.quotes | marks.spaces | marks.ends) & range;
    return separators != 0
        && takenSeparators(*m_swallowing, reinterpret_cast<const std::uint8_t*>(m_data), begin, separators) != 0;
}

template <class Codec> std::size_t LineFinder<Codec>::findLast(std::size_t begin, std::size_t end, Unit u) const
{
    for (std::size_t p = end; p > begin; --p) {
        if (m_data[p - 1] == u) {
            return p - 1;
        }
    }
    return npos;
}

template <class Codec> std::size_t LineFinder<Codec>::findPhrase(std::size_t begin, std::size_t end) const
{
    const Unit* at = std::search(m_data + begin, m_data + end, m_phrase.begin(), m_phrase.end());
    return at == m_data + end ? npos : static_cast<std::size_t>(at - m_data);
}

// The number of a line: number itself, or, for 0, that of the line at m_search.numberAt, its line
// ends counted from where the last count stopped.
template <class Codec> std::uint64_t LineFinder<Codec>::lineNumber(std::uint64_t number)
{
    if (number != 0) {
        return number;
    }
    const std::size_t to = m_search.numberAt;
    std::uint64_t ends = 0;
    for (std::size_t p = m_search.countedTo; p < to; ++p) {
        const Unit u = m_data[p];
        const bool endsHere = u == Unit('\n') || (u == Unit('\r') && !(p + 1 < to && m_data[p + 1] == Unit('\n')));
        // A CR swallowed before an LF leaves the LF a line end of its own.
        ends += endsHere && !swallowedAt(p) ? 1 : 0;
    }
    m_search.countedTo = to;
    m_search.countedLines += ends;
    return m_search.countedLines + 1;
}

} // namespace tally::detail
