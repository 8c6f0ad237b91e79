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
