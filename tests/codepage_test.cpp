#include "tally/codepage.h"
#include "tally/error.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tally;

TEST(Codepage, SettingsNameWindowsNumbersOrIcuConverters)
{
    EXPECT_EQ(Codepage::fromSetting("949").id(), "windows-949");
    EXPECT_EQ(Codepage::fromSetting("65001").id(), "windows-65001");
    EXPECT_EQ(Codepage::fromSetting("Shift_JIS").id(), "Shift_JIS");
    EXPECT_EQ(Codepage::fromSetting("932").encode(u"\u3042"), "\x82\xA0");
    EXPECT_EQ(Codepage::fromSetting("65001").encode(u"\uAE30"), "\xEA\xB8\xB0");
}

TEST(Codepage, BadSettingsAreClearErrors)
{
    for (const char* bad : {"", "12345", "no-such-codepage", "949x"}) {
        try {
            Codepage::fromSetting(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), "Unknown code page \"" + std::string(bad) + "\"");
        }
    }
}

TEST(Codepage, SystemCodePageComesFromTheEnvironmentElse949)
{
    const char* saved = std::getenv("DONATION_TALLY_CODEPAGE");
    const std::string restore = saved ? saved : "";

    ::unsetenv("DONATION_TALLY_CODEPAGE");
    EXPECT_EQ(Codepage::system().id(), "windows-949");
    ::setenv("DONATION_TALLY_CODEPAGE", "1252", 1);
    EXPECT_EQ(Codepage::system().id(), "windows-1252");
    ::setenv("DONATION_TALLY_CODEPAGE", "bogus", 1);
    try {
        Codepage::system();
        ADD_FAILURE() << "bogus was accepted";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Unknown code page \"bogus\" in DONATION_TALLY_CODEPAGE");
    }

    if (saved) {
        ::setenv("DONATION_TALLY_CODEPAGE", restore.c_str(), 1);
    } else {
        ::unsetenv("DONATION_TALLY_CODEPAGE");
    }
}
