// The tool's own UTF-8 decoder, which the fast path and the Windows build use: each maximal invalid
// subpart becomes one U+FFFD, as ICU's converter makes it, and the ASCII around a sequence, taken
// several bytes at a time, changes nothing of it.

#include "tally/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Decoder, SequencesAmongRunsOfAscii)
{
    const struct {
        std::string bytes;
        std::u16string text;
    } rows[] = {
        { "", u"" },
        { "\xC3\xA9", u"\u00E9" },
        { "\xEA\xB0\x80", u"\uAC00" },
        { "\xF0\x9F\x8C\xB9", u"\U0001F339" },
        { "\xC3", u"\uFFFD" },                   // cut short by what follows
        { "\xEA\xB0", u"\uFFFD" },
        { "\xE0\x80", u"\uFFFD\uFFFD" },         // overlong
        { "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" }, // a surrogate
        { "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD" }, // past U+10FFFF
        { "\x80", u"\uFFFD" },
        { "\xFF", u"\uFFFD" },
        { "\xEA\xB0\x80\xFF\xC3\xA9", u"\uAC00\uFFFD\u00E9" },
    };
    for (const auto& row : rows) {
        for (std::size_t before = 0; before < 18; ++before) {
            for (std::size_t after = 0; after < 18; ++after) {
                const std::string ascii(before + after, 'a');
                const std::string bytes = ascii.substr(0, before) + row.bytes + ascii.substr(before);
                const std::u16string wide(ascii.begin(), ascii.end());
                const std::u16string text = wide.substr(0, before) + row.text + wide.substr(before);
                EXPECT_EQ(tally::fromUtf8(bytes), text)
                    << testing::PrintToString(row.bytes) << " after " << before << " and before " << after
                    << " ASCII bytes";
            }
        }
    }
}

} // namespace
