// What a donation becomes in a block's result (tally/fast/pass/block_sink.h): its credit, echo line,
// and the numbers of its name and item.

#include "fast_path_harness.h"
#include "tally/codecs/legacy_table.h"
#include "tally/fast/pass/block_codecs.h"
#include "tally/fast/pass/block_sink.h"
#include "tally/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace tally;
using namespace tally::detail;

namespace {

using Echoes = BlockTally::Echoes;
using Wanted = BlockTally::Wanted;
using Credit = std::pair<std::uint64_t, std::int64_t>;

// Lists the cells in the order forEach hands them over and sums nothing, so two donations of one
// item under one name show as two entries with the same key.
std::vector<Credit> credits(const BlockResult& result)
{
    std::vector<Credit> all;
    result.cells.forEach([&](std::uint64_t key, std::int64_t amount) { all.emplace_back(key, amount); });
    return all;
}

// Packs the name's number into the high 32 bits and the item's into the low 32, so cell(2, 1) is
// 0x200000001. An item number of 2^32 or more would run into the name's bits.
std::uint64_t cell(std::uint64_t name, std::uint64_t item) { return (name << 32) | item; }

// A UTF-8 block "[Mina][Jun]" and its sink: the names stand at [1, 5) and [7, 10).
struct Utf8Block {
    explicit Utf8Block(Echoes echoes, Wanted wanted = Wanted::Everything)
        : sink(codec, bytes(), kBlock.size(), echoes, wanted, workspace, BlockResult())
    {
    }
    static const std::uint8_t* bytes() { return reinterpret_cast<const std::uint8_t*>(kBlock.data()); }
    static constexpr std::string_view kBlock = "[Mina][Jun]";

    // codec and workspace stand before sink because members are built in the order they are
    // declared, and the sink's constructor is given both.
    Utf8Codec codec;
    PassWorkspace workspace;
    BlockSink<Utf8Codec> sink;
};

// A line number that must never be asked for.
const auto kNoLineWanted = [] {
    // ADD_FAILURE records the failure and carries on, whereas FAIL returns without a value and
    // would not compile in a lambda that returns a number.
    ADD_FAILURE() << "a line number was counted that nobody reads";
    return std::uint64_t { 0 };
};

} // namespace

// Takes three donations through one sink: one before any name is known, one after a name read from
// the block's bytes, and one after a name handed over as decoded text.
TEST(BlockSink, ADonationBecomesACreditAndAnEchoLine)
{
    struct Case {
        const char* label;
        Echoes echoes;
        std::u16string echoes16;
        std::string echoes8;
        std::vector<std::uint64_t> echoLines;
    };
    const Case cases[] = {
        { "UTF-16 echo lines, numbered", Echoes::Utf16, u">>Rose 2\nMina>>Rose 5\nJun>>Lily 1\n", "", { 3, 4, 9 } },
        // UTF-8 lines are handed on as they are: only a line waiting for the carried name is numbered.
        { "UTF-8 echo lines", Echoes::Utf8, u">>Rose 2\n", "Mina>>Rose 5\nJun>>Lily 1\n", { 3 } },
        { "no echo lines", Echoes::None, u"", "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Utf8Block block(c.echoes);
        std::uint64_t line = 3;
        // Captures line by reference, so each assignment to line below sets the number that the
        // next donation gets if it asks.
        const auto lineNumber = [&] { return line; };
        EXPECT_FALSE(block.sink.hasName());
        EXPECT_TRUE(block.sink.donate(u"Rose 2", lineNumber));
        ASSERT_TRUE(block.sink.rawName(1, 5));
        line = 4;
        EXPECT_TRUE(block.sink.donate(u"Rose 5", lineNumber));
        block.sink.decodedName(u"Jun");
        line = 9;
        EXPECT_TRUE(block.sink.donate(u"Lily 1", lineNumber));
        const BlockResult result = block.sink.take();

        EXPECT_EQ(result.names, (std::vector<std::u16string> { u"Mina", u"Jun" }));
        EXPECT_EQ(result.items, (std::vector<std::u16string> { u"Rose", u"Lily" }));
        // Rose and Lily are numbered 0 and 1 as they are met, and so are Mina and Jun. The
        // donation made before either name goes under kCarriedName instead, so Rose 2 has the key
        // cell(kCarriedName, 0), while Jun's Lily 1 has cell(1, 1).
        EXPECT_EQ(credits(result),
            (std::vector<Credit> { { cell(kCarriedName, 0), 2 }, { cell(0, 0), 5 }, { cell(1, 1), 1 } }));
        EXPECT_TRUE(result.creditsCarriedName);
        EXPECT_EQ(result.lastName, 1u);
        // Only the first donation has no name in the block. Its echo line starts at ">>" and is
        // kept as UTF-16 even when the other lines are UTF-8.
        EXPECT_EQ(result.echoesWithoutName, c.echoes == Echoes::None ? 0u : 1u);
        EXPECT_EQ(result.echoes, c.echoes16);
        EXPECT_EQ(result.echoesUtf8, c.echoes8);
        EXPECT_EQ(result.echoLineNumbers, c.echoLines);
    }
}

TEST(BlockSink, EachCreditsLineIsCountedOnlyWhenAsked)
{
    for (const Wanted wanted : { Wanted::Everything, Wanted::EverythingAndLines }) {
        const bool lines = wanted == Wanted::EverythingAndLines;
        SCOPED_TRACE(lines ? "lines asked" : "lines not asked");
        // With no echo lines wanted, a credit is the only thing left that could ask for a line
        // number, so the count in asked speaks for credits alone.
        Utf8Block block(Echoes::None, wanted);
        std::uint64_t line = 2;
        int asked = 0;
        const auto lineNumber = [&] {
            ++asked;
            return line;
        };
        EXPECT_TRUE(block.sink.donate(u"Rose 1", lineNumber));
        ASSERT_TRUE(block.sink.rawName(1, 5));
        line = 40;
        EXPECT_TRUE(block.sink.donate(u"Rose 2", lineNumber));
        const BlockResult result = block.sink.take();
        EXPECT_EQ(result.numbersCredits, lines);
        const std::vector<std::uint64_t> expected
            = lines ? std::vector<std::uint64_t> { 2, 40 } : std::vector<std::uint64_t> {};
        EXPECT_EQ(result.creditLines, expected);
        EXPECT_EQ(asked, lines ? 2 : 0);
    }
}

TEST(BlockSink, NamesAndItemsAreNumberedOnceAndFoldedNowhere)
{
    Utf8Block block(Echoes::None);
    EXPECT_FALSE(block.sink.knownName(1, 5)) << "not met yet";
    ASSERT_TRUE(block.sink.rawName(1, 5));
    ASSERT_TRUE(block.sink.rawName(7, 10));
    // Besides finding the name, knownName makes it current again: Jun was read last, yet the next
    // donation is credited to cell(0, 0), which is Mina's.
    EXPECT_TRUE(block.sink.knownName(1, 5));
    EXPECT_TRUE(block.sink.donate(u"Rose 1", kNoLineWanted));
    block.sink.decodedName(u"MINA"); // another spelling: the merge matches names regardless of case
    EXPECT_TRUE(block.sink.donate(u"rose 2", kNoLineWanted));
    // Finds Rose under its first number, 0, although rose was numbered 1 in between. Both credits
    // go to name 2, the spelling MINA.
    EXPECT_TRUE(block.sink.donate(u"Rose 3", kNoLineWanted));
    const BlockResult result = block.sink.take();
    EXPECT_EQ(result.names, (std::vector<std::u16string> { u"Mina", u"Jun", u"MINA" }));
    EXPECT_EQ(result.items, (std::vector<std::u16string> { u"Rose", u"rose" }));
    EXPECT_EQ(credits(result), (std::vector<Credit> { { cell(0, 0), 1 }, { cell(2, 1), 2 }, { cell(2, 0), 3 } }));
    EXPECT_FALSE(result.creditsCarriedName);
}

TEST(BlockSink, AnAmountThatDoesNotParseEndsTheBlockWithItsLine)
{
    Utf8Block block(Echoes::None);
    ASSERT_TRUE(block.sink.rawName(1, 5));
    // The sink itself turns the bad amount into an error: donate returns false, and the result
    // carries the message and the line number 7 but no credit.
    EXPECT_FALSE(block.sink.donate(u"Rose 1.5", [] { return std::uint64_t { 7 }; }));
    const BlockResult result = block.sink.take();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(), u"''1.5'' is not a valid integer value");
    EXPECT_EQ(result.error->line(), 7u);
    EXPECT_TRUE(credits(result).empty());
}

TEST(BlockSink, NamesSharedByTheLogsBlocksKeepTheirNumbers)
{
    SharedNames names;
    std::vector<Credit> all;
    for (int k = 0; k < 2; ++k) {
        // Each round has a fresh block with its own workspace, so names is the only thing carried
        // from one to the next. Jun is met first and gets 0, then Mina gets 1. Were names numbered
        // for each block, both would be 0.
        Utf8Block block(Echoes::Utf8);
        block.workspace.sharedNames = &names;
        block.sink.shareNames();
        ASSERT_TRUE(block.sink.rawName(k == 0 ? 7 : 1, k == 0 ? 10 : 5));
        EXPECT_TRUE(block.sink.donate(u"Rose 1", kNoLineWanted));
        const BlockResult result = block.sink.take();
        EXPECT_TRUE(result.names.empty()) << "the log's names are not the block's";
        EXPECT_EQ(result.sharedNames, &names);
        EXPECT_EQ(result.echoesUtf8, k == 0 ? "Jun>>Rose 1\n" : "Mina>>Rose 1\n");
        const std::vector<Credit> got = credits(result);
        all.insert(all.end(), got.begin(), got.end());
    }
    EXPECT_EQ(all, (std::vector<Credit> { { cell(0, 0), 1 }, { cell(1, 0), 1 } }));
    EXPECT_EQ(names.spelling(0), u"Jun");
    EXPECT_EQ(names.spelling(1), u"Mina");
}

TEST(BlockSink, AUsualDonationIsCreditedFromItsBytes)
{
    // The codec is given a bare pointer, so this shared_ptr must stay in scope for as long as the
    // codec is used.
    const std::shared_ptr<const LegacyTable> table = LegacyTable::forCodepage(test::cp949());
    ASSERT_TRUE(table);
    const LegacyCodec codec { table.get() };
    // In CP949 each Hangul syllable here takes two bytes: the name is at [1, 5), the item at [6,
    // 10), the digits at [11, 13), and the counter word after them at [13, 15).
    const std::string bytes = test::cp949().encode(u"[미나]장미 12개");
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    PassWorkspace workspace;
    BlockSink<LegacyCodec> sink(
        codec, data, bytes.size(), Echoes::Utf8, Wanted::EverythingAndLines, workspace, BlockResult());
    EXPECT_FALSE(sink.takesQuickDonations()) << "no name yet";
    ASSERT_TRUE(sink.rawName(1, 5));
    ASSERT_TRUE(sink.takesQuickDonations());
    // Passes the item's range, the digits' range and the amount already worked out, 12. The echo
    // line ends with the digits, so the counter word is left out of it.
    sink.quickCredit(6, 10, 11, 13, 12, [] { return std::uint64_t { 5 }; });
    sink.quickCredit(6, 10, 11, 13, 12, [] { return std::uint64_t { 8 }; });
    const BlockResult result = sink.take();
    EXPECT_EQ(result.items, (std::vector<std::u16string> { u"장미" }));
    EXPECT_EQ(credits(result), (std::vector<Credit> { { cell(0, 0), 12 }, { cell(0, 0), 12 } }));
    EXPECT_EQ(result.creditLines, (std::vector<std::uint64_t> { 5, 8 }));
    EXPECT_EQ(result.echoesUtf8, "미나>>장미 12\n미나>>장미 12\n");
}

// A worker numbers an item once, however many blocks meet it, but each block lists the items it
// meets, in the order it meets them, whether read from its bytes or the slow way; an item too long
// to keep is numbered for each block apart.
TEST(BlockSink, ItemsKnownFromEarlierBlocksAreListedAgainInTheOrderMet)
{
    const std::shared_ptr<const LegacyTable> table = LegacyTable::forCodepage(test::cp949());
    ASSERT_TRUE(table);
    const LegacyCodec codec { table.get() };
    const std::string bytes = test::cp949().encode(u"[미나]장미 12개");
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::u16string longItem(3000, u'x');
    // Shared by both calls of tally below, while each call builds a new sink. This is how the
    // second block meets items already known from the first.
    PassWorkspace workspace;
    const auto tally = [&](const std::vector<std::u16string>& donations) {
        BlockSink<LegacyCodec> sink(
            codec, data, bytes.size(), Echoes::None, Wanted::Everything, workspace, BlockResult());
        // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda returns a
        // result.
        EXPECT_TRUE(sink.rawName(1, 5));
        for (const std::u16string& donation : donations) {
            // An empty entry stands for the donation credited straight from the bytes, so that one
            // list can mix both ways in a chosen order.
            if (donation.empty()) {
                sink.quickCredit(6, 10, 11, 13, 12, kNoLineWanted); // 장미 12, from its bytes
            } else {
                EXPECT_TRUE(sink.donate(donation, kNoLineWanted));
            }
        }
        return sink.take();
    };

    const BlockResult first = tally({ u"", u"백합 3", longItem + u" 1" });
    EXPECT_EQ(first.items, (std::vector<std::u16string> { u"장미", u"백합", longItem }));
    EXPECT_EQ(credits(first), (std::vector<Credit> { { cell(0, 0), 12 }, { cell(0, 1), 3 }, { cell(0, 2), 1 } }));

    // 백합 was 1 in the first block but is met first here, so it becomes 0. The long item gets 1 and
    // keeps it when it comes back at the end. 장미 gets 2 from its bytes, and the decoded 장미 2 finds
    // that same number, which leaves 3 for 튤립.
    const BlockResult second = tally({ u"백합 1", longItem + u" 4", u"", u"장미 2", u"튤립 5", longItem + u" 6" });
    EXPECT_EQ(second.items, (std::vector<std::u16string> { u"백합", longItem, u"장미", u"튤립" }));
    EXPECT_EQ(credits(second),
        (std::vector<Credit> { { cell(0, 0), 1 }, { cell(0, 1), 4 }, { cell(0, 2), 12 }, { cell(0, 2), 2 },
            { cell(0, 3), 5 }, { cell(0, 1), 6 } }));
}
