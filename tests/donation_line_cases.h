#pragma once

// The line rules' cases, one table for both paths: the rules themselves are checked against it
// (donation_line_test.cpp), and the fast path, which reads the same rules from raw bytes, must give
// what the plain path gives on each of its lines (fast_path_test.cpp). A new rule's case goes here.

#include "tally/rules/donation_line.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test {

struct LineCase {
    const char* label;
    std::u16string line;
    std::optional<std::u16string> name; // nullopt: the bracket step does not apply
    std::optional<std::u16string> donationText; // nullopt: not a donation line
    std::u16string itemKey;
    std::u16string amountText;
    std::optional<std::int32_t> amount; // nullopt: the amount does not parse
    // Where the donation text's last space is, counted from 1, 0 for none; unset: not checked.
    std::optional<std::size_t> lastSpace = std::nullopt;
    std::u16string error = {}; // the run's message for an amount that does not parse; empty: not checked
};

inline const std::vector<LineCase>& lineCases()
{
    const std::u16string kPhrase(tally::kDonationPhrase);
    static const std::vector<LineCase> cases = {
        { "plain", u"[Mina] 'Rose 1,200개' " + kPhrase, u"Mina", u"Rose 1,200", u"Rose", u"1200", 1200, 5 },
        { "item with a space", u"[Mina] 'Gold Star 15개' " + kPhrase, u"Mina", u"Gold Star 15", u"Gold Star", u"15", 15,
            10 },
        { "chat only", u"[Mina] hello", u"Mina", std::nullopt, u"", u"", std::nullopt },
        { "no brackets", u"'Rose 30개' " + kPhrase, std::nullopt, u"Rose 30", u"Rose", u"30", 30 },
        { "no counter word", u"[Mina] 'Rose 1,200' " + kPhrase, u"Mina", u"Rose 1,20", u"Rose", u"120", 120 },
        { "hexadecimal", u"[Mina] 'Rose $10개' " + kPhrase, u"Mina", u"Rose $10", u"Rose", u"$10", 16 },
        { "negative", u"[Mina] 'Rose -5개' " + kPhrase, u"Mina", u"Rose -5", u"Rose", u"-5", -5 },
        { "out of range", u"[Mina] 'Rose 3,000,000,000개' " + kPhrase, u"Mina", u"Rose 3,000,000,000", u"Rose",
            u"3000000000", std::nullopt },
        { "space before counter", u"[Mina] 'Rose 1,200 개' " + kPhrase, u"Mina", u"Rose 1,200 ", u"Rose 1,200", u"",
            std::nullopt },
        { "no amount", u"[Mina] 'Rose' " + kPhrase, u"Mina", u"Ros", u"", u"Ros", std::nullopt, 0,
            u"''Ros'' is not a valid integer value" },
        { "closing bracket first", u"] x [Mina 'Rose 5개' " + kPhrase, u"", u"Rose 5", u"Rose", u"5", 5 },
        { "phrase before the bracket", kPhrase + u" [Mina] 'Rose 5개'", u"Mina", std::nullopt, u"", u"", std::nullopt },
        { "no apostrophes", u"[Mina] " + kPhrase, u"Mina", u"", u"", u"", std::nullopt, 0,
            u"'''' is not a valid integer value" },
        { "one apostrophe", u"[Mina] 'Rose 5 " + kPhrase, u"Mina", u"", u"", u"", std::nullopt },
        { "one unit quoted", u"[Mina] 'x' " + kPhrase, u"Mina", u"", u"", u"", std::nullopt },
        { "apostrophe in the name", u"[Mi'na] 'Rose 5개' " + kPhrase, u"Mi'na", u"na]", u"", u"na]", std::nullopt },
        { "text after the quote ignored", u"[Mina] 'Rose 5개' " + kPhrase + u" '99'", u"Mina", u"Rose 5", u"Rose", u"5",
            5 },
        { "leading space in item", u"[Mina] ' Rose 7개' " + kPhrase, u"Mina", u" Rose 7", u" Rose", u"7", 7 },
        { "space first", u"[Mina] ' 7개' " + kPhrase, u"Mina", u" 7", u"", u"7", 7, 1 },
        { "two spaces before the amount", u"[Mina] 'Rose  7개' " + kPhrase, u"Mina", u"Rose  7", u"Rose ", u"7", 7, 6 },
        // The unit before the closing apostrophe goes even when it is half of a surrogate pair.
        { "surrogate before the quote", u"[Mina] 'Rose 5\U0001F339' " + kPhrase, u"Mina", u"Rose 5\xD83C", u"Rose",
            u"5\xD83C", std::nullopt },
    };
    return cases;
}

} // namespace test
