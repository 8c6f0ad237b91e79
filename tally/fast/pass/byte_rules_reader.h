#pragma once

// The rules of a line (rules/donation_line.h) read from its raw bytes, for a line that the line
// finder found to be more than plain chat: its name and donation read from the bytes where they are
// plain, the line decoded whole where they are not. What it reads goes to the block's sink.

#include "tally/fast/pass/block_sink.h"
#include "tally/fast/pass/pass_workspace.h"
#include "tally/rules/donation_line.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tally::detail {

// What the line finder found of a line's structure in its bytes.
struct LineEvents {
    static constexpr std::size_t npos = SIZE_MAX;
    std::size_t open = npos; // first "["
    std::size_t closeAfter = npos; // first "]" after it
    bool closeBefore = false; // a "]" before any "["
    std::size_t phraseAny = npos;
    std::size_t phraseAfterOpen = npos;
    bool ambiguous = false; // the bytes alone cannot tell what the decoded line holds

    // The bracket step applies: a "[" and a "]" after it, or one before it.
    bool bracketApplies() const { return open != npos && (closeAfter != npos || closeBefore); }
};

// Where the first unit u of data's [begin, end) stands; LineEvents::npos when none does.
template <class Unit> std::size_t findUnit(const Unit* data, std::size_t begin, std::size_t end, Unit u)
{
    if constexpr (sizeof(Unit) == 1) {
        const void* at = std::memchr(data + begin, u, end - begin);
        return at ? static_cast<std::size_t>(static_cast<const Unit*>(at) - data) : LineEvents::npos;
    } else {
        const Unit* at = std::find(data + begin, data + end, u);
        return at == data + end ? LineEvents::npos : static_cast<std::size_t>(at - data);
    }
}

// Lines: where the reader asks for a line's number, lines.lineNumber(number): number itself, or,
// for 0, the number of the line it is reading, counted then (the line finder counts lines only
// where a donation needs one).
template <class Codec, class Lines> class ByteRulesReader {
public:
    using Unit = typename Codec::Unit;
    static constexpr std::size_t npos = LineEvents::npos;
    // lastSpace, for quickDonation: where the last space of the text stands, when the caller knows
    // it (npos when there is none), else kFindSpace.
    static constexpr std::size_t kFindSpace = npos - 1;

    ByteRulesReader(const Codec& codec, const Unit* data, std::size_t size, BlockSink<Codec>& sink, Lines& lines,
        PassWorkspace& workspace)
        : m_codec(codec)
        , m_data(data)
        , m_size(size)
        , m_sink(sink)
        , m_lines(lines)
        , m_text(workspace.text)
        , m_line(workspace.line)
    {
    }

    // The rules for the line [begin, end), with the events found in it, that is not a plain chat
    // line. next: its line end, or -1 at the end of the log. number: the line's number in the
    // block, or 0 when it is to be counted only if needed. false when it ended the run with an
    // error.
    bool otherLine(const LineEvents& line, std::size_t begin, std::size_t end, int next, std::uint64_t number);

    // The donation text between the apostrophes at first and second (second npos: there are not
    // two), less its last unit, handed on. lastSpace: as for quickDonation.
    // Inlined: a search reads its usual donation line here, and a call on every one cost some 3%.
    [[gnu::always_inline]] bool quotedDonation(
        std::size_t first, std::size_t second, std::uint64_t number, std::size_t lastSpace = kFindSpace);

    // The brackets of the line [begin, end), which holds no donation: true when they set the name.
    bool nameLine(const LineEvents& line, std::size_t begin, std::size_t end);

    // The slow way, for lines whose bytes are ambiguous: decode the whole line, apply the rules.
    bool decodedLine(std::size_t begin, std::size_t end, int next, std::uint64_t number);

private:
    [[gnu::always_inline]] bool quickDonation(
        std::size_t begin, std::size_t end, std::uint64_t number, std::size_t lastSpace);
    // Where the amount of a usual donation stands among its bytes; empty when it does not.
    struct AmountBytes {
        std::size_t begin = 0;
        std::size_t end = 0;
        // Read on the way: the value of its digits, how many, and whether it holds nothing else
        // but commas.
        std::uint32_t value = 0;
        std::size_t digits = 0;
        bool plain = true;
    };
    static constexpr std::size_t kLongestQuickAmount = BlockSink<Codec>::kLongestQuickAmount;
    [[gnu::always_inline]] AmountBytes quickAmountBytes(
        std::size_t begin, std::size_t end, std::size_t lastSpace) const;
    // kNoAmount, not an empty optional: an optional came back through memory, in two stores and
    // a wider load that the processor could not forward, on every donation line.
    static constexpr std::int64_t kNoAmount = std::int64_t { 1 } << 32;
    [[gnu::always_inline]] std::int64_t quickAmountValue(AmountBytes amount) const;

    // The text handed to the sink, the line's number given or counted.
    bool donate(std::u16string_view text, std::uint64_t number)
    {
        return m_sink.donate(text, [this, number] { return m_lines.lineNumber(number); });
    }

    std::size_t find(std::size_t begin, std::size_t end, Unit u) const { return findUnit(m_data, begin, end, u); }

    const Codec& m_codec;
    const Unit* m_data;
    std::size_t m_size;
    BlockSink<Codec>& m_sink;
    Lines& m_lines;
    std::u16string& m_text;
    std::u16string& m_line;
};

template <class Codec, class Lines>
inline bool ByteRulesReader<Codec, Lines>::otherLine(
    const LineEvents& line, std::size_t begin, std::size_t end, int next, std::uint64_t number)
{
    const bool applies = line.bracketApplies();
    if (line.ambiguous) {
        return decodedLine(begin, end, next, number);
    }
    if (applies) {
        const std::size_t nameBegin = line.open + 1;
        const std::size_t nameEnd = line.closeAfter == npos ? nameBegin : line.closeAfter;
        if (!m_sink.rawName(nameBegin, nameEnd)) {
            return decodedLine(begin, end, next, number);
        }
    }
    const std::size_t phrase = applies ? line.phraseAfterOpen : line.phraseAny;
    if (phrase == npos) {
        return true;
    }
    // The donation text: between the first two apostrophes of the rest, less its last unit.
    // Apostrophes swallowed by a lead byte made the line ambiguous, so the bytes tell where
    // they are.
    const std::size_t first = find(applies ? line.open + 1 : begin, end, '\'');
    return quotedDonation(first, first == npos ? npos : find(first + 1, end, '\''), number);
}

template <class Codec, class Lines>
inline bool ByteRulesReader<Codec, Lines>::quotedDonation(
    std::size_t first, std::size_t second, std::uint64_t number, std::size_t lastSpace)
{
    m_text.clear();
    if (second != npos) {
        if (quickDonation(first + 1, second, number, lastSpace)) {
            return true;
        }
        m_codec.decode(m_data, first + 1, second, '\'', m_text);
        m_text.resize(m_text.empty() ? 0 : m_text.size() - 1);
    }
    return donate(m_text, number);
}

// The usual donation, "ITEM AMOUNT개", read from its units [begin, end) between the apostrophes:
// the item looked up by its bytes, an ASCII amount read as it stands, and nothing decoded but an
// item met for the first time in the block. false, with nothing done, for anything else (no space,
// an amount that does not parse, more than one character after the amount, echo lines wanted in
// UTF-16 or waiting for the carried name), which the caller then decodes.
template <class Codec, class Lines>
inline bool ByteRulesReader<Codec, Lines>::quickDonation(
    std::size_t begin, std::size_t end, std::uint64_t number, std::size_t lastSpace)
{
    if (!m_sink.takesQuickDonations()) {
        return false;
    }
    const AmountBytes amount = quickAmountBytes(begin, end, lastSpace);
    if (amount.begin == amount.end) {
        return false;
    }
    const std::int64_t value = quickAmountValue(amount);
    if (value == kNoAmount) {
        return false; // the slow way gives the message
    }
    m_sink.quickCredit(begin, amount.begin - 1, amount.begin, amount.end, static_cast<std::int32_t>(value),
        [this, number] { return m_lines.lineNumber(number); });
    return true;
}

// The ASCII amount of a usual donation among its bytes [begin, end): after the last space, and
// followed by exactly one character of one unit, which the donation text leaves out. Empty for
// anything else. lastSpace: as for quickDonation.
template <class Codec, class Lines>
inline typename ByteRulesReader<Codec, Lines>::AmountBytes ByteRulesReader<Codec, Lines>::quickAmountBytes(
    std::size_t begin, std::size_t end, std::size_t lastSpace) const
{
    // A line where a lead byte swallows a space is decoded whole (the line finder marks it
    // ambiguous), so here the last space byte is the last space of the text; the bytes after it up
    // to the first high byte are ASCII characters, each on its own, as a space or ASCII byte never
    // leads.
    std::size_t space = lastSpace + 1;
    if (lastSpace == kFindSpace) {
        space = end;
        while (space > begin && m_data[space - 1] != ' ') {
            --space;
        }
    }
    if (lastSpace == npos || space == begin) {
        return {};
    }
    AmountBytes amount { space, space };
    std::size_t& amountEnd = amount.end;
    for (; amountEnd < end && m_data[amountEnd] < 0x80; ++amountEnd) {
        const Unit c = m_data[amountEnd];
        if (c != ',') {
            amount.plain &= c >= '0' && c <= '9';
            amount.value = amount.value * 10 + static_cast<std::uint32_t>(c - '0');
            ++amount.digits;
        }
    }
    const std::size_t amountBegin = amount.begin;
    // The donation text leaves out the last unit before the closing apostrophe: that must be
    // all that follows the ASCII amount, one character of one unit.
    if (amountEnd == amountBegin || amountEnd == end || amountEnd - amountBegin > kLongestQuickAmount) {
        return {};
    }
    const int afterLast = amountEnd + 1 < end ? m_data[amountEnd + 1] : '\'';
    if (!m_codec.oneUnit(m_data, amountEnd, end, afterLast)) {
        return {};
    }
    return amount;
}

// The value of the amount: plain digits, perhaps grouped with commas, read as they stand; anything
// else by the full rules. kNoAmount when it does not parse.
template <class Codec, class Lines>
inline std::int64_t ByteRulesReader<Codec, Lines>::quickAmountValue(AmountBytes amount) const
{
    if (amount.plain && amount.digits > 0 && amount.digits <= 9) {
        return amount.value;
    }
    char16_t amountText[kLongestQuickAmount];
    std::size_t length = 0;
    for (std::size_t i = amount.begin; i < amount.end; ++i) {
        if (m_data[i] != ',') {
            amountText[length++] = m_data[i];
        }
    }
    const std::optional<std::int32_t> parsed = parseAmount(std::u16string_view(amountText, length));
    return parsed ? *parsed : kNoAmount;
}

template <class Codec, class Lines>
inline bool ByteRulesReader<Codec, Lines>::decodedLine(
    std::size_t begin, std::size_t end, int next, std::uint64_t number)
{
    m_line.clear();
    m_codec.decode(m_data, begin, end, next, m_line);
    const BracketStep bracket = bracketStep(m_line);
    if (bracket.applied) {
        m_sink.decodedName(bracket.name);
    }
    const std::optional<std::u16string_view> donation = donationStep(bracket.rest);
    if (!donation) {
        return true;
    }
    m_text.assign(*donation);
    return donate(m_text, number);
}

template <class Codec, class Lines>
inline bool ByteRulesReader<Codec, Lines>::nameLine(const LineEvents& line, std::size_t begin, std::size_t end)
{
    if (!line.ambiguous) {
        if (!line.bracketApplies()) {
            return false;
        }
        const std::size_t nameBegin = line.open + 1;
        if (m_sink.rawName(nameBegin, line.closeAfter == npos ? nameBegin : line.closeAfter)) {
            return true;
        }
    }
    m_line.clear();
    m_codec.decode(m_data, begin, end, end < m_size ? m_data[end] : -1, m_line);
    const BracketStep bracket = bracketStep(m_line);
    if (bracket.applied) {
        m_sink.decodedName(bracket.name);
    }
    return bracket.applied;
}

} // namespace tally::detail
