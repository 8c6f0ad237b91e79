// The line rules read from raw bytes (tally/fast/pass/byte_rules_reader.h), on the same table of
// cases as the rules themselves (donation_line_cases.h), so that the two never drift.

#include "donation_line_cases.h"
#include "fast_path_harness.h"
#include "tally/codecs/legacy_table.h"
#include "tally/fast/pass/block_codecs.h"
#include "tally/fast/pass/byte_rules_reader.h"
#include "tally/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tally;
using namespace tally::detail;

namespace {

using Echoes = BlockTally::Echoes;

// The line numbers the reader asks for: those it is given.
struct GivenLines {
    std::uint64_t lineNumber(std::uint64_t number) const { return number; }
};

// The events of a line as the line finder notes them, at the characters' own units: unitsBefore(i)
// is where the line's character at UTF-16 position i starts among its units.
LineEvents eventsOf(std::u16string_view line, const std::function<std::size_t(std::size_t)>& unitsBefore)
{
    const auto at = [&](std::size_t i) { return i == std::u16string_view::npos ? LineEvents::npos : unitsBefore(i); };
    LineEvents events;
    const std::size_t open = line.find(u'[');
    events.open = at(open);
    events.closeBefore = line.substr(0, open).find(u']') != std::u16string_view::npos;
    events.closeAfter = open == std::u16string_view::npos ? LineEvents::npos : at(line.find(u']', open));
    events.phraseAny = at(line.find(kDonationPhrase));
    events.phraseAfterOpen
        = open == std::u16string_view::npos ? LineEvents::npos : at(line.find(kDonationPhrase, open));
    return events;
}

// What the reader makes of one line of units, with its events, whole or decoded.
template <class Codec>
BlockResult readLine(
    const Codec& codec, std::basic_string_view<typename Codec::Unit> units, LineEvents events, Echoes echoes)
{
    PassWorkspace workspace;
    BlockSink<Codec> sink(
        codec, units.data(), units.size(), echoes, BlockTally::Wanted::EverythingAndLines, workspace, BlockResult());
    GivenLines lines;
    ByteRulesReader<Codec, GivenLines> reader(codec, units.data(), units.size(), sink, lines, workspace);
    reader.otherLine(events, 0, units.size(), -1, 1);
    return sink.take();
}

// The result must hold what the rules take from the case's line: its name, its donation's echo
// line, credit, or error.
void expectTheCase(const test::LineCase& c, const BlockResult& result, Echoes echoes)
{
    ASSERT_EQ(result.lastName.has_value(), c.name.has_value());
    if (c.name) {
        ASSERT_LT(*result.lastName, result.names.size());
        EXPECT_EQ(result.names[*result.lastName], *c.name);
    }
    std::vector<std::pair<std::uint64_t, std::int64_t>> credits;
    result.cells.forEach([&](std::uint64_t key, std::int64_t amount) { credits.emplace_back(key, amount); });
    if (!c.donationText) {
        EXPECT_TRUE(credits.empty());
        EXPECT_FALSE(result.error);
        EXPECT_TRUE(result.echoes.empty() && result.echoesUtf8.empty());
        return;
    }
    const std::u16string echo = c.name.value_or(u"") + u">>" + *c.donationText + u"\n";
    if (echoes == Echoes::Utf8 && c.name) {
        EXPECT_EQ(result.echoesUtf8, toUtf8(echo));
    } else {
        EXPECT_EQ(result.echoes, echo);
    }
    if (!c.amount) {
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->line(), 1u);
        if (!c.error.empty()) {
            EXPECT_EQ(result.error->message(), c.error);
        }
        EXPECT_TRUE(credits.empty());
        return;
    }
    EXPECT_FALSE(result.error);
    ASSERT_EQ(credits.size(), 1u);
    EXPECT_EQ(credits[0].second, *c.amount);
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[credits[0].first & 0xFFFFFFFFu], c.itemKey);
    EXPECT_EQ(result.creditLines, (std::vector<std::uint64_t> { 1 }));
}

} // namespace

// Each case's line in every encoding the fast path reads, from its bytes (UTF-8 echo lines let a
// legacy line's usual donation be credited straight from them) and decoded whole.
TEST(ByteRulesReader, TheLineRulesCases)
{
    const std::shared_ptr<const LegacyTable> table = LegacyTable::forCodepage(test::cp949());
    ASSERT_TRUE(table);
    for (const test::LineCase& c : test::lineCases()) {
        for (const Echoes echoes : { Echoes::Utf16, Echoes::Utf8 }) {
            for (const bool decoded : { false, true }) {
                SCOPED_TRACE(testing::Message() << c.label << (echoes == Echoes::Utf8 ? ", UTF-8 echo lines" : "")
                                                << (decoded ? ", decoded whole" : ""));
                const std::string legacy = test::cp949().encode(c.line);
                LineEvents events
                    = eventsOf(c.line, [&](std::size_t i) { return test::cp949().encode(c.line.substr(0, i)).size(); });
                events.ambiguous = decoded;
                // A character CP949 lacks (the case of a surrogate pair) leaves the line out there.
                if (std::count(legacy.begin(), legacy.end(), '?') == std::count(c.line.begin(), c.line.end(), u'?')) {
                    SCOPED_TRACE("CP949");
                    expectTheCase(c,
                        readLine(LegacyCodec { table.get() },
                            std::basic_string_view<std::uint8_t>(
                                reinterpret_cast<const std::uint8_t*>(legacy.data()), legacy.size()),
                            events, echoes),
                        echoes);
                }
                const std::string utf8 = toUtf8(c.line);
                events = eventsOf(c.line, [&](std::size_t i) { return toUtf8(c.line.substr(0, i)).size(); });
                events.ambiguous = decoded;
                {
                    SCOPED_TRACE("UTF-8");
                    expectTheCase(c,
                        readLine(Utf8Codec(),
                            std::basic_string_view<std::uint8_t>(
                                reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()),
                            events, echoes),
                        echoes);
                }
                events = eventsOf(c.line, [](std::size_t i) { return i; });
                events.ambiguous = decoded;
                {
                    SCOPED_TRACE("UTF-16");
                    expectTheCase(c, readLine(Utf16Codec(), std::u16string_view(c.line), events, echoes), echoes);
                }
            }
        }
    }
}

// A line that only names: the name is made current, from its bytes or decoded.
TEST(ByteRulesReader, ANameLine)
{
    const std::string bytes = "[Mina] hello ] [x]";
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (const bool decoded : { false, true }) {
        SCOPED_TRACE(decoded ? "decoded whole" : "from its bytes");
        PassWorkspace workspace;
        const Utf8Codec codec;
        BlockSink<Utf8Codec> sink(
            codec, data, bytes.size(), Echoes::None, BlockTally::Wanted::Everything, workspace, BlockResult());
        GivenLines lines;
        ByteRulesReader<Utf8Codec, GivenLines> reader(codec, data, bytes.size(), sink, lines, workspace);
        LineEvents events;
        EXPECT_FALSE(reader.nameLine(events, 0, bytes.size())) << "no bracket";
        events.open = 0;
        events.closeAfter = 5;
        events.ambiguous = decoded;
        EXPECT_TRUE(reader.nameLine(events, 0, bytes.size()));
        const BlockResult result = sink.take();
        ASSERT_TRUE(result.lastName);
        EXPECT_EQ(result.names.at(*result.lastName), u"Mina");
    }
}
