#pragma once

// The rules of a line (rules/donation_line.h) applied to a line that either pass found to be more
// than plain chat: its name and donation read from its bytes where they are plain, the line
// decoded whole where they are not. Included by block_pass.h.

#include "tally/fast/pass/block_pass.h"

namespace tally::detail {

// The rules for a line that is not a plain chat line. number: the line's number in the block,
// or 0 when it is to be counted only if needed (see lineNumber).
template <class Codec>
inline bool BlockPass<Codec>::otherLine(
    const LineEvents& line, std::size_t begin, std::size_t end, int next, std::uint64_t number)
{
    const bool applies = line.open != npos && (line.closeAfter != npos || line.closeBefore);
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
    const std::size_t restBegin = applies ? line.open + 1 : begin;
    m_text.clear();
    const std::size_t first = find(restBegin, end, '\'');
    if (first != npos) {
        const std::size_t second = find(first + 1, end, '\'');
        if (second != npos) {
            if (quickDonation(first + 1, second, number)) {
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
template <class Codec>
inline bool BlockPass<Codec>::quickDonation(
    std::size_t begin, std::size_t end, std::uint64_t number, std::size_t lastSpace)
{
    if constexpr (!Codec::kAmbiguous) {
        return false;
    } else {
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
            [this, number] { return lineNumber(number); });
        return true;
    }
}

// The ASCII amount of a usual donation among its bytes [begin, end): after the last space, and
// followed by exactly one character of one unit, which the donation text leaves out. Empty for
// anything else. lastSpace: as for quickDonation.
template <class Codec>
inline typename BlockPass<Codec>::AmountBytes BlockPass<Codec>::quickAmountBytes(
    std::size_t begin, std::size_t end, std::size_t lastSpace) const
{
    // A line where a lead byte swallows a space is decoded whole (see scanLines and searchHit), so
    // here the last space byte is the last space of the text; the bytes after it up to the first
    // high byte are ASCII characters, each on its own, as a space or ASCII byte never leads.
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
    char16_t last[2];
    char16_t* lastEnd = last;
    const int afterLast = amountEnd + 1 < end ? m_data[amountEnd + 1] : '\'';
    if (m_codec.table->decodeAt(m_data, amountEnd, afterLast, lastEnd) != end - amountEnd || lastEnd != last + 1) {
        return {};
    }
    return amount;
}

// The value of the amount: plain digits, perhaps grouped with commas, read as they stand; anything
// else by the full rules. kNoAmount when it does not parse.
template <class Codec> inline std::int64_t BlockPass<Codec>::quickAmountValue(AmountBytes amount) const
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

// The slow way, for lines whose bytes are ambiguous: decode the whole line, apply the rules.
template <class Codec>
inline bool BlockPass<Codec>::decodedLine(std::size_t begin, std::size_t end, int next, std::uint64_t number)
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

} // namespace tally::detail
