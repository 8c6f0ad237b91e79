#pragma once

#include "tally/fast/pass/block_result.h"
#include "tally/fast/pass/block_tally.h"
#include "tally/fast/pass/pass_workspace.h"
#include "tally/fast/pass/raw_key_map.h"
#include "tally/fast/pass/utf8_echoes.h"
#include "tally/fast/scan/phrase_masks.h"
#include "tally/fast/scan/swallowed_separators.h"
#include "tally/fast/scan/window_masks.h"
#include "tally/rules/donation_line.h"
#include "tally/rules/line_ends.h"
#include "tally/text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::detail {

// The tally of one block: the line state machine over the scanner's events.
template <class Codec> class BlockPass {
public:
    using Unit = typename Codec::Unit;
    static constexpr std::size_t npos = SIZE_MAX;

    using Echoes = BlockTally::Echoes;

    BlockPass(const Codec& codec, std::basic_string_view<Unit> phrase, const Unit* data, std::size_t size,
        Echoes echoes, PassWorkspace& workspace, BlockResult&& result)
        : m_echoes(echoes)
        , m_utf8Echoes(workspace.utf8Echoes)
        , m_codec(codec)
        , m_phrase(phrase)
        , m_data(data)
        , m_size(size)
        , m_result(std::move(result))
        , m_rawNames(workspace.rawNames)
        , m_knownNames(workspace.knownNames)
        , m_knownSpellings(workspace.knownSpellings)
        , m_decodedNames(workspace.decodedNames)
        , m_items(workspace.items)
        , m_rawItems(workspace.rawItems)
        , m_workspace(workspace)
        , m_text(workspace.text)
        , m_line(workspace.line)
    {
        // The workspace comes from an earlier block, and the result (emptied) from an earlier
        // merge: what they hold is dropped and their room kept.
        m_rawNames.clear();
        // Known names are kept, unless a log of very many names has made them too many to keep.
        constexpr std::size_t kMostKnownNames = 1 << 16;
        if (m_knownNames.size() > kMostKnownNames) {
            m_knownNames.clear();
            m_knownSpellings.clear();
        }
        m_decodedNames.clear();
        m_items.clear();
        m_rawItems.clear();
        if (m_echoes == Echoes::Utf8) {
            m_utf8Echoes.start(std::move(m_result.echoesUtf8));
        }
    }

    // kSwallows: the codec's table lets a lead byte swallow a separator (see scanLines).
    // searchFirst: the block's names need not all be listed, only those of the lines that set the
    // name in effect at a donation or at the block's end (see searchLines).
    template <bool kSwallows> BlockResult run(bool skipLeadingLf, bool atEnd, bool searchFirst)
    {
        static_assert(!kSwallows || Codec::kAmbiguous);
        if constexpr (kSwallows) {
            m_swallowing = m_codec.table;
        }
        if (searchFirst) {
            searchLines<kSwallows>(skipLeadingLf, atEnd);
        } else {
            scanLines<kSwallows>(skipLeadingLf, atEnd);
        }
        if (m_echoes == Echoes::Utf8) {
            m_result.echoesUtf8 = m_utf8Echoes.take();
        }
        return std::move(m_result);
    }

private:
    // kSwallows: a lead byte may swallow a separator after it. Such a line is decoded whole, and a
    // swallowed line end ends no line.
    template <bool kSwallows> void scanLines(bool skipLeadingLf, bool atEnd)
    {
        const bool hasPhrase = m_phrase.size() >= 2;
        WindowMasks<Unit> window(
            m_data, m_size, hasPhrase ? m_phrase[0] : Unit(), hasPhrase ? m_phrase[1] : Unit(), hasPhrase);
        std::size_t lineStart = skipLeadingLf && m_size > 0 && m_data[0] == '\n' ? 1 : 0; // a CR LF cut in two
        std::size_t scanFrom = lineStart; // the line is scanned up to here
        LineEvents line;
        [[maybe_unused]] std::optional<SwallowedSeparators> swallowedSeparators;
        [[maybe_unused]] std::size_t swallowedBase = npos;
        [[maybe_unused]] std::uint64_t swallowed = 0;
        if constexpr (kSwallows) {
            swallowedSeparators.emplace(*m_codec.table);
        }
        while (scanFrom < m_size) {
            if (scanFrom == lineStart) {
                // A fresh line: the window begins with it, so that short lines are never cut in two
                // by its edge, and the lines that end in the window are handled at once.
                window.startAt(lineStart);
                bool quick = true;
                if constexpr (kSwallows) {
                    // A line starts on a character boundary, so what the window's lead bytes
                    // swallow is known from its start. The short-line path only where they swallow nothing.
                    swallowedSeparators->restart();
                    swallowedBase = lineStart;
                    swallowed = swallowedSeparators->at(m_data, m_size, lineStart);
                    quick = swallowed == 0;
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
                // A line longer than the window, the end of the log, or a swallowed separator:
                // the line-by-line path.
            }
            if constexpr (kSwallows) {
                // The windows of a line follow on from its start, each right after the one before,
                // as the swallowed separators carry from one window to the next.
                if (scanFrom - window.base() >= WindowMasks<Unit>::kWindow) {
                    window.startAt(window.base() + WindowMasks<Unit>::kWindow);
                }
            } else {
                window.moveTo(scanFrom);
            }
            const std::size_t base = window.base();
            const std::uint64_t from = bitsFrom(scanFrom - base);
            std::uint64_t ends = window.lineEnds & from;
            if constexpr (kSwallows) {
                if (base != swallowedBase) {
                    swallowedBase = base; // the window right after the one before
                    swallowed = swallowedSeparators->at(m_data, m_size, base);
                }
                ends &= ~swallowed;
            }
            // The marks of this line within the window: up to its end, or to the window's end
            // (without a line end, the lowest-bit mask minus one is all ones).
            const std::uint64_t range = from & ((ends & (0 - ends)) - 1);
            if constexpr (kSwallows) {
                line.ambiguous |= (swallowed & range) != 0;
            }
            if ((window.opens | window.closes | window.phraseStarts) & range) {
                noteMarks(
                    line, lineStart, base, window.opens & range, window.closes & range, window.phraseStarts & range);
            }
            if (!ends) {
                scanFrom = base + WindowMasks<Unit>::kWindow;
                continue;
            }
            const std::size_t p = base + static_cast<std::size_t>(std::countr_zero(ends));
            const Unit u = m_data[p];
            if (endsLog(u) && p == lineStart) {
                m_result.endedLog = true; // nothing but the NUL remains: no further line
                return;
            }
            if (!finishLine(line, lineStart, p, u)) {
                return;
            }
            if (endsLog(u)) {
                m_result.endedLog = true;
                return;
            }
            line = LineEvents();
            lineStart = nextLineStart(m_data, p, m_size);
            scanFrom = lineStart;
        }
        if (lineStart < m_size && atEnd) {
            finishLine(line, lineStart, m_size, -1);
        }
    }

    // Handles the lines that begin at lineStart or after and end within the window. Most chat
    // lines cost a few instructions: no mark at all, or a name met before in brackets. Any other
    // line goes the line-by-line path, as a line whose marks all lie in one window. Returns where the
    // first line not handled begins, or npos when a line ended the run with an error.
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    std::size_t
    wholeLines(const WindowMasks<Unit>& window, std::size_t lineStart)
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
                ++m_result.lines;
            } else if (!knownNameLine(window, lineStart, range)) {
                LineEvents line;
                noteMarks(
                    line, lineStart, base, window.opens & range, window.closes & range, window.phraseStarts & range);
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
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    bool
    knownNameLine(const WindowMasks<Unit>& window, std::size_t lineStart, std::uint64_t range)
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
        const auto* key = reinterpret_cast<const std::uint8_t*>(m_data + open + 1);
        const std::size_t length = (close - open - 1) * sizeof(Unit);
        const std::optional<std::uint32_t> name = findRaw(m_rawNames, key, length);
        if (!name) {
            return false;
        }
        ++m_result.lines;
        m_current = name;
        m_result.lastName = name;
        return true;
    }

    struct LineEvents {
        std::size_t open = npos; // first "["
        std::size_t closeAfter = npos; // first "]" after it
        bool closeBefore = false; // a "]" before any "["
        std::size_t phraseAny = npos;
        std::size_t phraseAfterOpen = npos;
        bool ambiguous = false; // the bytes alone cannot tell what the decoded line holds
    };

    // A legacy lead byte right before p may have taken the unit at p as its second byte.
    bool mayBeSwallowed(std::size_t lineStart, std::size_t p) const
    {
        return Codec::kAmbiguous && p > lineStart && m_codec.isLead(m_data[p - 1]);
    }

    // Notes the brackets and phrase phraseStarts of a line found in one window, in the order they stand.
    void noteMarks(LineEvents& line, std::size_t lineStart, std::size_t base, std::uint64_t opens, std::uint64_t closes,
        std::uint64_t phraseStarts)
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
    bool finishLine(const LineEvents& line, std::size_t begin, std::size_t end, int next)
    {
        // Most lines are chat: a name met before and no donation. They take no call.
        if (!line.ambiguous && line.phraseAny == npos) {
            if (line.open == npos) {
                ++m_result.lines;
                return true;
            }
            if (line.closeAfter != npos) {
                const std::optional<std::uint32_t> name
                    = m_rawNames.find(reinterpret_cast<const std::uint8_t*>(m_data + line.open + 1),
                        (line.closeAfter - line.open - 1) * sizeof(Unit));
                if (name) {
                    ++m_result.lines;
                    m_current = name;
                    m_result.lastName = name;
                    return true;
                }
            }
        }
        return finishOtherLine(line, begin, end, next);
    }

    [[gnu::noinline]] bool finishOtherLine(const LineEvents& line, std::size_t begin, std::size_t end, int next)
    {
        return otherLine(line, begin, end, next, ++m_result.lines);
    }

    // The rules for a line that is not a plain chat line. number: the line's number in the block,
    // or 0 when it is to be counted only if needed (see lineNumber).
    bool otherLine(const LineEvents& line, std::size_t begin, std::size_t end, int next, std::uint64_t number)
    {
        const bool applies = line.open != npos && (line.closeAfter != npos || line.closeBefore);
        if (line.ambiguous) {
            return decodedLine(begin, end, next, number);
        }
        if (applies) {
            const std::size_t nameBegin = line.open + 1;
            const std::size_t nameEnd = line.closeAfter == npos ? nameBegin : line.closeAfter;
            const std::optional<std::uint32_t> name = rawName(nameBegin, nameEnd);
            if (!name) {
                return decodedLine(begin, end, next, number);
            }
            m_current = name;
        }
        const std::size_t phrase = applies ? line.phraseAfterOpen : line.phraseAny;
        if (phrase == npos) {
            return true;
        }
        // The donation text: between the first two apostrophes of the rest, less its last unit.
        // Apostrophes swallowed by a lead byte made the line ambiguous, so the bytes tell where
        // they are.
        const std::size_t restBegin = applies ? line.open + 1 : begin;
        m_text.clear();
        const std::size_t first = find(restBegin, end, '\'');
        if (first != npos) {
            const std::size_t second = find(first + 1, end, '\'');
            if (second != npos) {
                if (quickDonation(first + 1, second)) {
                    return true;
                }
                m_codec.decode(m_data, first + 1, second, '\'', m_text);
                m_text.resize(m_text.empty() ? 0 : m_text.size() - 1);
            }
        }
        return donate(m_text, number);
    }

    // The usual donation of a legacy log, "ITEM AMOUNT개", read from its bytes [begin, end) between
    // the apostrophes: the item looked up by its bytes, an ASCII amount read as it stands, and
    // nothing decoded but an item met for the first time in the block. false, with nothing done,
    // for anything else (no space, an amount that does not parse, more than one character after
    // the amount, echo lines wanted in UTF-16 or waiting for the carried name), which the caller
    // then decodes.
    bool quickDonation(std::size_t begin, std::size_t end)
    {
        if constexpr (!Codec::kAmbiguous) {
            return false;
        } else {
            if (!m_current || m_echoes == Echoes::Utf16) {
                return false;
            }
            // A line where a lead byte swallows a space is decoded whole (see scanLines and
            // searchHit), so here
            // the last space byte is the last space of the text; the bytes after it up to the first
            // high byte are ASCII characters, each on its own, as a space or ASCII byte never leads.
            std::size_t space = end;
            while (space > begin && m_data[space - 1] != ' ') {
                --space;
            }
            if (space == begin) {
                return false;
            }
            const std::size_t amountBegin = space;
            std::size_t amountEnd = amountBegin;
            while (amountEnd < end && m_data[amountEnd] < 0x80) {
                ++amountEnd;
            }
            // The donation text leaves out the last unit before the closing apostrophe: that must be
            // all that follows the ASCII amount, one character of one unit.
            constexpr std::size_t kLongestAmount = 24;
            if (amountEnd == amountBegin || amountEnd == end || amountEnd - amountBegin > kLongestAmount) {
                return false;
            }
            char16_t last[2];
            char16_t* lastEnd = last;
            const int afterLast = amountEnd + 1 < end ? m_data[amountEnd + 1] : '\'';
            if (m_codec.table->decodeAt(m_data, amountEnd, afterLast, lastEnd) != end - amountEnd
                || lastEnd != last + 1) {
                return false;
            }
            // Plain digits, perhaps grouped with commas, read as they stand; anything else by the
            // full rules.
            std::uint32_t value = 0;
            std::size_t digits = 0;
            bool plain = true;
            for (std::size_t i = amountBegin; i < amountEnd; ++i) {
                const Unit c = m_data[i];
                if (c != ',') {
                    plain &= c >= '0' && c <= '9';
                    value = value * 10 + static_cast<std::uint32_t>(c - '0');
                    ++digits;
                }
            }
            std::optional<std::int32_t> amount;
            if (plain && digits > 0 && digits <= 9) {
                amount = static_cast<std::int32_t>(value);
            } else {
                char16_t amountText[kLongestAmount];
                std::size_t length = 0;
                for (std::size_t i = amountBegin; i < amountEnd; ++i) {
                    if (m_data[i] != ',') {
                        amountText[length++] = m_data[i];
                    }
                }
                amount = parseAmount(std::u16string_view(amountText, length));
            }
            if (!amount) {
                return false; // the slow way gives the message
            }

            const std::size_t itemEnd = amountBegin - 1;
            const auto* key = reinterpret_cast<const std::uint8_t*>(m_data + begin);
            std::optional<std::uint32_t> item = findRaw(m_rawItems, key, itemEnd - begin);
            if (!item) {
                m_line.clear();
                m_codec.decode(m_data, begin, itemEnd, ' ', m_line);
                item = itemNumber(m_line);
                m_rawItems.findOrAdd(key, itemEnd - begin, *item);
            }
            if (m_echoes == Echoes::Utf8) {
                if (m_itemUtf8.size() <= *item) {
                    m_itemUtf8.resize(*item + 1);
                }
                std::string& itemUtf8 = m_itemUtf8[*item];
                if (itemUtf8.empty()) {
                    appendUtf8(itemUtf8, m_result.items[*item]);
                    itemUtf8 += ' '; // never empty once made, even for an empty item
                }
                m_utf8Echoes.appendAscii(m_result.names, *m_current, itemUtf8,
                    std::string_view(reinterpret_cast<const char*>(m_data + amountBegin), amountEnd - amountBegin));
            }
            m_result.cells.add((std::uint64_t { *m_current } << 32) | *item, *amount);
            return true;
        }
    }

    // The slow way, for lines whose bytes are ambiguous: decode the whole line, apply the rules.
    bool decodedLine(std::size_t begin, std::size_t end, int next, std::uint64_t number)
    {
        m_line.clear();
        m_codec.decode(m_data, begin, end, next, m_line);
        const BracketStep bracket = bracketStep(m_line);
        if (bracket.applied) {
            m_current = decodedName(bracket.name);
        }
        const std::optional<std::u16string_view> donation = donationStep(bracket.rest);
        if (!donation) {
            return true;
        }
        m_text.assign(*donation);
        return donate(m_text, number);
    }

    bool donate(std::u16string_view text, std::uint64_t number)
    {
        if (m_echoes == Echoes::None) {
            // Nobody reads them.
        } else if (!m_current) {
            ++m_result.echoesWithoutName;
            m_result.echoes += u">>";
            m_result.echoes += text;
            m_result.echoes += u'\n';
        } else if (m_echoes == Echoes::Utf8) {
            m_utf8Echoes.append(m_result.names, *m_current, text);
        } else {
            m_result.echoes += m_result.names[*m_current];
            m_result.echoes += u">>";
            m_result.echoes += text;
            m_result.echoes += u'\n';
        }
        if (m_echoes == Echoes::Utf16 || (m_echoes == Echoes::Utf8 && !m_current)) {
            m_result.echoLineNumbers.push_back(lineNumber(number)); // UTF-8 lines are handed on as they are
        }

        const DonationValue donation = readDonationText(text);
        const std::uint32_t item = itemNumber(donation.itemKey);
        if (!donation.amount) {
            m_result.error.emplace(invalidAmountMessage(splitDonationText(text).amountText));
            m_result.error->setLine(lineNumber(number));
            return false;
        }
        const std::uint64_t name = m_current ? *m_current : kCarriedName;
        m_result.creditsCarriedName |= !m_current;
        m_result.cells.add((name << 32) | item, *donation.amount);
        return true;
    }

    std::size_t find(std::size_t begin, std::size_t end, Unit u) const
    {
        if constexpr (sizeof(Unit) == 1) {
            const void* at = std::memchr(m_data + begin, u, end - begin);
            return at ? static_cast<std::size_t>(static_cast<const Unit*>(at) - m_data) : npos;
        } else {
            const Unit* at = std::find(m_data + begin, m_data + end, u);
            return at == m_data + end ? npos : static_cast<std::size_t>(at - m_data);
        }
    }

    // A key of the block looked up in map: with one load for its head where the 16 bytes from its
    // start lie in the block.
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    std::optional<std::uint32_t>
    findRaw(const RawKeyMap& map, const std::uint8_t* key, std::size_t length) const
    {
        return reinterpret_cast<const std::uint8_t*>(m_data + m_size) - key >= 16 ? map.findPadded(key, length)
                                                                                  : map.find(key, length);
    }

    // The name between a "[" at begin - 1 and a "]" at end, looked up by its bytes. nullopt when
    // that "]" turns out to be the second byte of a character, so the bytes are no guide.
    std::optional<std::uint32_t> rawName(std::size_t begin, std::size_t end)
    {
        if (m_searching) {
            return searchName(begin, end);
        }
        const auto* key = reinterpret_cast<const std::uint8_t*>(m_data + begin);
        const std::size_t length = (end - begin) * sizeof(Unit);
        std::optional<std::uint32_t> number = findRaw(m_rawNames, key, length);
        if (!number) {
            // Whether the "]" stands on its own depends on these bytes only: check once per name.
            if (!m_codec.bracketTextIsWhole(m_data, begin, end)) {
                return std::nullopt;
            }
            number = m_rawNames.findOrAdd(key, length, newNumber()).first;
            const auto [known, added]
                = m_knownNames.findOrAdd(key, length, static_cast<std::uint32_t>(m_knownSpellings.size()));
            if (added) {
                m_knownSpellings.emplace_back();
                m_codec.decode(m_data, begin, end, ']', m_knownSpellings.back());
            }
            addName(m_knownSpellings[known]);
        }
        m_result.lastName = number;
        return number;
    }

    std::uint32_t decodedName(std::u16string_view name)
    {
        const auto [number, added] = m_decodedNames.findOrAdd(
            reinterpret_cast<const std::uint8_t*>(name.data()), name.size() * sizeof(char16_t), newNumber());
        if (added) {
            addName(std::u16string(name));
        }
        m_result.lastName = number;
        return number;
    }

    void addName(std::u16string name) { m_result.names.push_back(std::move(name)); }

    std::uint32_t newNumber() const { return static_cast<std::uint32_t>(m_result.names.size()); }

    std::uint32_t itemNumber(std::u16string_view key)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
        const std::size_t length = key.size() * sizeof(char16_t);
        if (const std::optional<std::uint32_t> number = m_items.find(bytes, length)) {
            return *number;
        }
        const auto number = static_cast<std::uint32_t>(m_result.items.size());
        m_items.findOrAdd(bytes, length, number);
        m_result.items.emplace_back(key);
        return number;
    }

    // The pass that looks for the phrase first (phrase_search_pass.h). kSwallows: as for scanLines.
    template <bool kSwallows> void searchLines(bool skipLeadingLf, bool atEnd);
    // The line ends (and a NUL) of the window holding a phrase and of the one before it.
    struct WindowStops {
        std::size_t base;
        std::uint64_t stops;
        std::uint64_t stopsBefore;
    };
    bool searchHit(std::size_t p, const WindowStops& window);
    LineEvents bracketEvents(std::size_t begin, std::size_t end) const;
    void nameBefore(std::size_t pos);
    bool bracketLine(const LineEvents& line, std::size_t begin, std::size_t end);
    std::optional<std::uint32_t> searchName(std::size_t begin, std::size_t end);
    std::size_t lineBegin(std::size_t p) const;
    std::size_t lineEnd(std::size_t p) const;
    std::size_t findLast(std::size_t begin, std::size_t end, Unit u) const;
    std::size_t findPhrase(std::size_t begin, std::size_t end) const;
    std::uint64_t lineNumber(std::uint64_t number);
    void dropSwallowedLineEnds(PhraseMasks& masks, SwallowedSeparators& separators, std::size_t base) const;
    bool swallowedAt(std::size_t p) const;
    bool swallowedWithin(std::size_t begin, std::size_t end) const;

    // Where the search of a block stands.
    struct SearchState {
        std::size_t blockStart = 0; // the first unit of the block's first line
        std::size_t skipUntil = 0; // a phrase before this lies on a line already handled
        std::size_t nameFloor = 0; // a line that sets the name is looked for from here on
        std::size_t countedTo = 0; // line ends are counted up to here (a line start)
        std::uint64_t countedLines = 0;
        std::size_t numberAt = 0; // the start of the line whose number is wanted
        bool atEnd = false;
    };
    SearchState m_search;

    Echoes m_echoes;
    Utf8Echoes& m_utf8Echoes;
    const Codec& m_codec;
    std::basic_string_view<Unit> m_phrase;
    const Unit* m_data;
    std::size_t m_size;
    BlockResult m_result;
    std::optional<std::uint32_t> m_current;
    RawKeyMap& m_rawNames;
    RawKeyMap& m_knownNames;
    std::vector<std::u16string>& m_knownSpellings;
    RawKeyMap& m_decodedNames;
    RawKeyMap& m_items;
    RawKeyMap& m_rawItems;
    std::vector<std::string> m_itemUtf8; // an item's UTF-8 and a space, once echoed in the block
    PassWorkspace& m_workspace;
    std::u16string& m_text;
    std::u16string& m_line;
    bool m_searching = false;
    // The table when its lead bytes may swallow a separator after them; nullptr otherwise.
    const LegacyTable* m_swallowing = nullptr;
    std::uint32_t m_stamp = 0; // this block's, in the workspace's nameStamp
};

} // namespace tally::detail

#include "tally/fast/pass/phrase_search_pass.h"

namespace tally::detail {

// Tallies a block with a workspace and a result kept from earlier blocks, which it leaves for later
// ones. Defined here for the files that tally blocks: block_tally.cpp and
// block_tally_swallowing.cpp.
template <bool kSwallows, class Codec, class Unit>
BlockResult BlockTally::tallyWith(const Codec& codec, std::basic_string_view<Unit> phrase, std::span<const Unit> block,
    bool skipLeadingLf, bool atEnd) const
{
    std::unique_ptr<PassWorkspace> workspace;
    BlockResult result;
    {
        const std::lock_guard lock(m_spareMutex);
        if (!m_spareWorkspaces.empty()) {
            workspace = std::move(m_spareWorkspaces.back());
            m_spareWorkspaces.pop_back();
        }
        if (!m_spareResults.empty()) {
            result = std::move(m_spareResults.back());
            m_spareResults.pop_back();
        }
    }
    if (!workspace) {
        workspace = std::make_unique<PassWorkspace>();
    }
    result.clear();
    result = BlockPass<Codec>(codec, phrase, block.data(), block.size(), m_echoes, *workspace, std::move(result))
                 .template run<kSwallows>(skipLeadingLf, atEnd, m_searchFirst);
    const std::lock_guard lock(m_spareMutex);
    m_spareWorkspaces.push_back(std::move(workspace));
    return result;
}

} // namespace tally::detail
