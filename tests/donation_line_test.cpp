/*
 * Checks the rules that take a name and a donation out of one log line. The shared case table goes
 * through bracketStep, then donationStep on the text left over, then splitDonationText and
 * parseAmount, each result feeding the next. The other tests try parseAmount on its own, then hold
 * two other readers to the same steps: readDonationText on a donation text, and LongLine on a line
 * fed in pieces and closed with finish.
 */
#include "donation_line_cases.h"
#include "fast_path_harness.h"
#include "tally/rules/donation_line.h"
#include "tally/rules/long_line.h"
#include "tally/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace tally;

namespace {

// An owning string, so that the lines below can be built by joining it to literals with +.
const std::u16string kPhrase(kDonationPhrase);

} // namespace

TEST(DonationLine, PiecesTakenFromALine)
{
    for (const test::LineCase& c : test::lineCases()) {
        SCOPED_TRACE(c.label);
        const BracketStep bracket = bracketStep(c.line);
        EXPECT_EQ(bracket.applied, c.name.has_value());
        if (c.name) {
            EXPECT_EQ(bracket.name, *c.name);
        }
        // Only the rest after the bracket step is searched. With the phrase before "[Mina]", the
        // name is still found but there is no donation.
        const auto donation = donationStep(bracket.rest);
        // ASSERT rather than EXPECT: both optionals are dereferenced below, so a mismatch has to
        // end the test here.
        ASSERT_EQ(donation.has_value(), c.donationText.has_value());
        if (!donation) {
            continue;
        }
        EXPECT_EQ(*donation, *c.donationText);
        // The split is at the last space, and commas leave the amount: "Gold Star 15" gives "Gold
        // Star" and "15", "Rose 1,200" gives "Rose" and "1200".
        const DonationParts parts = splitDonationText(*donation);
        EXPECT_EQ(parts.itemKey, c.itemKey);
        EXPECT_EQ(parts.amountText, c.amountText);
        EXPECT_EQ(parseAmount(parts.amountText), c.amount);
        if (c.lastSpace) {
            EXPECT_EQ(lastOccurrence(*donation, u" "), *c.lastSpace);
        }
        if (!c.error.empty()) {
            EXPECT_EQ(invalidAmountMessage(parts.amountText), c.error);
        }
    }
}

// One sign at most, then decimal digits, or hexadecimal ones after "$", "x" or "0x"; no spaces
// anywhere. Decimal must fit the signed 32-bit range, while hexadecimal may fill all 32 bits:
// "$FFFFFFFF" is -1, and a minus before it gives 1.
TEST(DonationLine, ParseAmountAcceptsOnlyItsOwnForms)
{
    const struct {
        std::u16string text;
        std::optional<std::int32_t> amount;
    } cases[] = {
        { u"0", 0 },
        { u"0005", 5 },
        { u"-0", 0 },
        { u"+7", 7 },
        { u" 12", std::nullopt },
        { u"2147483647", INT_MAX },
        { u"-2147483648", INT_MIN },
        { u"2147483648", std::nullopt },
        { u"-2147483649", std::nullopt },
        { u"99999999999999999999", std::nullopt },
        { u"$10", 16 },
        { u"x1A", 26 },
        { u"X1a", 26 },
        { u"0x10", 16 },
        { u"0XfF", 255 },
        { u"+$10", 16 },
        { u"-0x10", -16 },
        { u"$FFFFFFFF", -1 },
        { u"-$FFFFFFFF", 1 },
        { u"$80000000", INT_MIN },
        { u"-$80000000", INT_MIN },
        { u"$000000000001", 1 },
        { u"$100000000", std::nullopt },
        { u"", std::nullopt },
        { u"+", std::nullopt },
        { u"-", std::nullopt },
        { u"$", std::nullopt },
        { u"0x", std::nullopt },
        { u"x", std::nullopt },
        { u"+-5", std::nullopt },
        { u"--5", std::nullopt },
        { u"- 5", std::nullopt },
        { u"\t5", std::nullopt },
        { u"5 ", std::nullopt },
        { u"1.5", std::nullopt },
        { u"1e3", std::nullopt },
        { u"\uFF11", std::nullopt },
        { u"$G", std::nullopt },
        { u"0x-5", std::nullopt },
        { u"00x10", std::nullopt },
        { u"12개", std::nullopt },
    };
    for (const auto& c : cases) {
        // Each unit is cut to one char, so the Hangul and fullwidth cases are garbled in the
        // trace; the text being parsed is not touched.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(parseAmount(c.text), c.amount);
    }
}

// readDonationText's shortcut for digits and commas must read what splitDonationText and
// parseAmount read, at the edges of the shortcut above all.
TEST(DonationLine, ReadDonationTextAgreesWithSplitAndParse)
{
    // A lone "," leaves no digits, hence no amount, while ",,7," reads as 7. 2147483647 and
    // 2147483648 have ten digits each, but only the first fits.
    const std::u16string texts[] = {
        u"장미 1,200",
        u"장미 5",
        u"장미 ,",
        u"장미 ,,7,",
        u"장미 ",
        u"장미",
        u"",
        u" 5",
        u"a b 12",
        u"장미 123456789",
        u"장미 1,234,567,890",
        u"장미 2147483647",
        u"장미 2147483648",
        u"장미 -5",
        u"장미 $1F",
        u"장미 1.5",
        u"장미 12개",
        u"장미 \uFF11",
        u"장미  5",
    };
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(toUtf8(text));
        const DonationParts parts = splitDonationText(text);
        const DonationValue value = readDonationText(text);
        EXPECT_EQ(value.itemKey, parts.itemKey);
        EXPECT_EQ(value.amount, parseAmount(parts.amountText));
    }
}

// A line too long to hold is read piece by piece: whatever the pieces, it must give what the name
// and donation steps give for the whole line. Hand-made lines where the quote, the brackets and the
// phrase meet, then random ones.
TEST(DonationLine, ALongLineReadInPiecesGivesWhatTheStepsGive)
{
    std::vector<std::u16string> lines = {
        u"",
        u"[Mina] 'Rose 1,200개' " + kPhrase,
        u"]a[b'cd'e" + kPhrase,
        u"'a[b]c' " + kPhrase, // the quote opens before the "[": the rest's quote counts
        u"'a[b c' " + kPhrase, // no "]": the whole line's quote counts
        u"[a'b]c'd'" + kPhrase, // an apostrophe in the name
        u"]x'y[z 7개' " + kPhrase, // a "]" before the "[" and none after: an empty name
        u"기증 했[습니다 ]'Rose 1개'",
        kPhrase + u"[a] 'Rose 1개'", // the phrase before the "[" is not in the rest
        u"[a 'Rose 1개' " + kPhrase,
        u"''" + kPhrase,
        u"'a'" + kPhrase,
        u"'ab'" + kPhrase,
        u"'ab' 기기증 했습니다",
        u"'Rose 5개' 기증 했습니",
        u"[a]]['b 9개'[" + kPhrase + u"'",
    };
    std::mt19937 random(11);
    const std::u16string log = test::randomLog(random, 400);
    std::u16string line;
    // Both units of "\r\n" end a line, so empty lines are tried too. Nothing is left over after
    // the loop, as randomLog finishes each line with a line end.
    for (const char16_t unit : log) {
        if (unit == u'\r' || unit == u'\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(unit);
        }
    }
    for (const std::u16string& text : lines) {
        const BracketStep bracket = bracketStep(text);
        const std::optional<std::u16string_view> donation = donationStep(bracket.rest);
        // Pieces of one unit part the phrase and surrogate pairs between calls; 1000 gives each
        // hand-made line in a single call.
        for (const std::size_t piece : { std::size_t { 1 }, std::size_t { 3 }, std::size_t { 1000 } }) {
            LongLine reader;
            // An empty line is never fed: finish alone must then agree with the steps.
            for (std::size_t at = 0; at < text.size(); at += piece) {
                reader.feed(std::u16string_view(text).substr(at, piece));
            }
            const LineSteps steps = reader.finish();
            SCOPED_TRACE(testing::Message() << toUtf8(text) << ", pieces of " << piece);
            EXPECT_EQ(steps.applied, bracket.applied);
            EXPECT_EQ(steps.name, bracket.name);
            EXPECT_EQ(steps.donation, donation ? std::optional<std::u16string>(*donation) : std::nullopt);
        }
    }
}
