// Every pair of bytes of the double-byte code pages decodes as the Windows build decodes it, broken
// ones included (a lead byte takes the byte after it unless that is NUL; a pair without a character
// is the code page's default character), on the plain path and the fast path alike. What Windows
// gives was recorded once under Wine (scripts/record-legacy-pairs.sh).

#include "tally/codecs/codepage.h"
#include "tally/codecs/legacy_table.h"
#include "tally/platform/codec.h"

#include "legacy_pairs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::u16string plainDecode(const std::string& id, std::string_view bytes)
{
    std::u16string out;
    tally::platform::legacyDecoder(id)->decode(bytes, true, out);
    return out;
}

std::u16string fastDecode(const tally::detail::LegacyTable& table, std::string_view bytes)
{
    std::u16string out(bytes.size() * 2 + 2, u'\0');
    char16_t* units = out.data();
    const auto* text = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        at += table.decodeAt(text, at, at + 1 < bytes.size() ? text[at + 1] : -1, units);
    }
    out.resize(static_cast<std::size_t>(units - out.data()));
    return out;
}

TEST(LegacyPairs, EveryPairDecodesAsOnWindows)
{
    std::ifstream recorded(LEGACY_PAIRS_FILE);
    ASSERT_TRUE(recorded) << LEGACY_PAIRS_FILE;
    int rows = 0;
    for (std::string line; std::getline(recorded, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        unsigned codepageNumber = 0;
        unsigned first = 0;
        std::uint64_t windows = 0;
        fields >> std::dec >> codepageNumber >> std::hex >> first >> windows;
        ASSERT_TRUE(fields) << line;
        const tally::Codepage codepage = tally::Codepage::fromSetting(std::to_string(codepageNumber));
        const auto firstByte = static_cast<std::uint8_t>(first);
        const auto plain = [&](std::string_view bytes) { return plainDecode(codepage.id(), bytes); };
        EXPECT_EQ(test::pairRowHash(firstByte, plain), windows)
            << "code page " << codepageNumber << ", first byte " << std::hex << first << ", plain path:\n"
            << test::pairRowText(firstByte, plain)
            << "(scripts/record-legacy-pairs.sh " << std::dec << codepageNumber << " " << std::hex << first
            << " prints Windows' row)";
        if (const auto table = tally::detail::LegacyTable::forCodepage(codepage)) {
            const auto fast = [&](std::string_view bytes) { return fastDecode(*table, bytes); };
            EXPECT_EQ(test::pairRowHash(firstByte, fast), windows)
                << "code page " << codepageNumber << ", first byte " << std::hex << first << ", fast path:\n"
                << test::pairRowText(firstByte, fast);
        }
        ++rows;
    }
    EXPECT_EQ(rows, 4 * 128);
}

} // namespace
