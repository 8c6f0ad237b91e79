#include "tally/codepage.h"
#include "tally/error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tally;
using test::kWindows;

TEST(Codepage, SettingsNameWindowsNumbersOrIcuConverters)
{
    // Windows knows its code pages by number alone; ICU by converter names, the numbers among them.
    EXPECT_EQ(Codepage::fromSetting("949").id(), kWindows ? "949" : "windows-949");
    EXPECT_EQ(Codepage::fromSetting("65001").id(), kWindows ? "65001" : "windows-65001");
    if (!kWindows) {
        EXPECT_EQ(Codepage::fromSetting("Shift_JIS").id(), "Shift_JIS");
    }
    EXPECT_EQ(Codepage::fromSetting("932").encode(u"\u3042"), "\x82\xA0");
    EXPECT_EQ(Codepage::fromSetting("65001").encode(u"\uAE30"), "\xEA\xB8\xB0");
}

// A character the report's code page lacks is written as one "?" a UTF-16 unit, as Windows writes
// it: the ones a reader does not see (zero widths, the byte-order mark, variation selectors, tags)
// too, rather than dropped, and never a look-alike. The same table on every platform.
TEST(Codepage, WhatTheCodePageLacksBecomesAQuestionMark)
{
    const struct {
        const char* label;
        const char* setting;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        { "Hangul", "949", u"\uAC00", "\xB0\xA1" },
        { "zero width space", "949", u"a\u200Bb", "a?b" },
        { "zero width joiner", "949", u"a\u200Db", "a?b" },
        { "word joiner", "949", u"a\u2060b", "a?b" },
        { "byte-order mark inside", "949", u"a\uFEFFb", "a?b" },
        { "emoji and variation selector", "949", u"a\U0001F600\uFE0Fb", "a???b" },
        { "tag character", "949", u"a\U000E0041b", "a??b" },
        { "lone surrogate", "949", std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b" },
        { "combining accent", "949", u"e\u0301", "e?" },
        { "Hangul jungseong filler", "949", u"\u1160", "?" },
        { "soft hyphen, which 949 has", "949", u"a\u00ADb", "a\xA1\xA9" "b" },
        { "fullwidth equals sign, which 949 has", "949", u"\uFF1D", "\xA3\xBD" },
        { "e acute", "949", u"a\u00E9b", "a?b" },
        { "fullwidth equals sign, no look-alike", "1252", u"\uFF1D", "?" },
        { "zero width space in 1252", "1252", u"a\u200Bb", "a?b" },
        { "emoji in 1252", "1252", u"\U0001F600", "??" },
        { "zero width space in 932", "932", u"a\u200Bb", "a?b" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Codepage::fromSetting(c.setting).encode(c.text), c.bytes) << c.label;
    }
}

TEST(Codepage, BadSettingsAreClearErrors)
{
    std::vector<std::string> bad = {"", "12345", "no-such-codepage", "949x"};
    if (kWindows) {
        bad.insert(bad.end(), {"UTF-8", "-949", "0", "4294968245"}); // a name; a sign; CP_ACP; 949 plus 2^32
    }
    for (const std::string& setting : bad) {
        try {
            Codepage::fromSetting(setting);
            ADD_FAILURE() << setting << " was accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), "Unknown code page \"" + setting + "\"");
        }
    }
}

// The Windows suites run with a Korean system locale, so the ANSI code page, which decides when
// nothing is set, is 949 there too.
TEST(Codepage, SystemCodePageComesFromTheEnvironmentElseTheSystem)
{
    const char* saved = std::getenv("DONATION_TALLY_CODEPAGE");
    const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;

    test::setEnvironment("DONATION_TALLY_CODEPAGE", std::nullopt);
    EXPECT_EQ(Codepage::system().id(), kWindows ? "949" : "windows-949");
    test::setEnvironment("DONATION_TALLY_CODEPAGE", "1252");
    EXPECT_EQ(Codepage::system().id(), kWindows ? "1252" : "windows-1252");
    test::setEnvironment("DONATION_TALLY_CODEPAGE", "bogus");
    try {
        Codepage::system();
        ADD_FAILURE() << "bogus was accepted";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Unknown code page \"bogus\" in DONATION_TALLY_CODEPAGE");
    }
    test::setEnvironment("DONATION_TALLY_CODEPAGE", restore);
}
