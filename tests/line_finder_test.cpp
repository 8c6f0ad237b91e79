// Where the line finder (tally/fast/pass/line_finder.h) finds the lines of a block, both ways: the
// phrase searched first, and every line in turn. A donation line's number, counted when a detail
// is wanted, tells that the finder found it and where it stands; the block's count of lines and
// where a NUL ended the log tell the rest.

#include "fast_path_harness.h"
#include "tally/codecs/legacy_table.h"
#include "tally/fast/pass/block_tally.h"
#include "tally/rules/donation_line.h"
#include "tally/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

using namespace tally;
using namespace tally::detail;
using namespace std::string_literals;

namespace {

const std::u16string kPhrase(kDonationPhrase);
const std::u16string kDonation = u"[미나] '장미 3개' " + kPhrase;

struct FinderCase {
    const char* label;
    std::u16string block;
    std::vector<std::uint64_t> donationLines;
    std::uint64_t lines;
    bool skipLeadingLf = false;
    bool atEnd = true;
    bool endedLog = false;
};

const std::vector<FinderCase>& finderCases()
{
    const std::u16string chat = u"[준호] 안녕 ㅋㅋ";
    // Longer than the scanner's window of 64 units, in every encoding.
    const std::u16string longChat = u"[준호] " + std::u16string(70, u'가');
    static const std::vector<FinderCase> cases = {
        { "donations among chat",
            chat + u"\r\n" + kDonation + u"\r\n" + chat + u"\r\n" + chat + u"\r\n" + kDonation + u"\r\n", { 2, 5 }, 5 },
        { "every kind of line end",
            kDonation + u"\r" + chat + u"\n" + kDonation + u"\n\r" + kDonation + u"\r\r\n" + kDonation, { 1, 3, 5, 7 },
            7 },
        { "lines longer than the window", longChat + u"\n" + longChat + kDonation + u"\n" + kDonation + longChat,
            { 2, 3 }, 3 },
        { "empty lines", u"\n\n\r\n" + kDonation + u"\n\n", { 4 }, 5 },
        // A CR LF cut in two by the block before: the LF ends no line.
        { "an LF after the block before's CR", u"\n" + chat + u"\n" + kDonation + u"\n", { 2 }, 2, true },
        // A block that is not the log's last holds whole lines: its last line waits for the next.
        { "a last line without its end, the log going on", kDonation + u"\n" + chat, { 1 }, 1, false, false },
        { "a NUL ends the log", kDonation + u"\n" + chat + u"\0\n"s + kDonation + u"\n", { 1 }, 2, false, true, true },
        { "no donation", chat + u"\n" + longChat + u"\n", {}, 2 },
    };
    return cases;
}

// The block's units as BlockTally takes them: bytes, or UTF-16 units in host order.
struct Encoded {
    BlockTally::Kind kind;
    const char* label;
};

BlockResult tallyIn(const BlockTally& tally, const std::u16string& block, const FinderCase& c)
{
    if (tally.kind() == BlockTally::Kind::Utf16) {
        return tally.tallyBlock(std::span<const char16_t>(block), c.skipLeadingLf, c.atEnd);
    }
    const std::string bytes = tally.kind() == BlockTally::Kind::Utf8 ? toUtf8(block) : test::cp949().encode(block);
    return tally.tallyBlock(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        c.skipLeadingLf, c.atEnd);
}

} // namespace

TEST(LineFinder, FindsEachDonationLineBothWays)
{
    const std::shared_ptr<const LegacyTable> legacy = LegacyTable::forCodepage(test::cp949());
    ASSERT_TRUE(legacy);
    using Kind = BlockTally::Kind;
    using Reading = BlockTally::Reading;
    for (const Encoded encoded :
        { Encoded { Kind::Legacy, "CP949" }, Encoded { Kind::Utf8, "UTF-8" }, Encoded { Kind::Utf16, "UTF-16" } }) {
        for (const Reading reading : { Reading::SearchFirst, Reading::LineByLine }) {
            // Quiet, with UTF-8 echo lines (a legacy usual donation read straight from its bytes) and
            // with UTF-16 ones (every donation decoded).
            for (const BlockTally::Echoes echoes :
                { BlockTally::Echoes::None, BlockTally::Echoes::Utf8, BlockTally::Echoes::Utf16 }) {
                const BlockTally tally(
                    encoded.kind, legacy, echoes, reading, kLongLineUnits, BlockTally::Wanted::EverythingAndLines);
                for (const FinderCase& c : finderCases()) {
                    SCOPED_TRACE(testing::Message()
                        << c.label << ", " << encoded.label
                        << (reading == Reading::SearchFirst ? ", phrase first" : ", line by line") << ", echoes "
                        << static_cast<int>(echoes));
                    const BlockResult result = tallyIn(tally, c.block, c);
                    EXPECT_EQ(result.creditLines, c.donationLines);
                    EXPECT_EQ(result.lines, c.lines);
                    EXPECT_EQ(result.endedLog, c.endedLog);
                    EXPECT_FALSE(result.error);
                }
            }
        }
    }
}

TEST(LineFinder, CountsLinesOnlyWhenADetailIsWanted)
{
    const BlockTally tally(BlockTally::Kind::Utf8, nullptr, BlockTally::Echoes::None, BlockTally::Reading::SearchFirst);
    const FinderCase& c = finderCases().front();
    const BlockResult result = tallyIn(tally, c.block, c);
    EXPECT_FALSE(result.numbersCredits);
    EXPECT_TRUE(result.creditLines.empty());
    EXPECT_EQ(result.lines, c.lines);
}
