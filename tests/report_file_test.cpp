#include "tally/error.h"
#include "tally/table/report_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace tally;

namespace {

std::string writeError(const std::filesystem::path& path)
{
    try {
        writeReportFile(path, {u"NICK,SUM,"}, Codepage::fromSetting("949"));
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

} // namespace

TEST(ReportFile, LinesInTheLegacyCodePageWithCrLf)
{
    const Codepage cp949 = Codepage::fromSetting("949");
    EXPECT_EQ(encodeReport({u"NICK,장미,SUM,", u"미나,5,5,"}, cp949),
        "NICK,\xC0\xE5\xB9\xCC,SUM,\r\n\xB9\xCC\xB3\xAA,5,5,\r\n");
    // Characters the code page cannot hold, a lone surrogate among them, become "?"; Windows first
    // looks for a close equivalent (its "best fit"), and é becomes e.
    EXPECT_EQ(encodeReport({u"\U0001F339\u00E9x\xD800"}, cp949), test::kWindows ? "??ex?\r\n" : "??x?\r\n");
    EXPECT_EQ(encodeReport({}, cp949), "");
    EXPECT_EQ(encodeReport({u"caf\u00E9"}, Codepage::fromSetting("1252")), "caf\xE9\r\n");
}

TEST(ReportFile, ReplacesAnExistingFile)
{
    test::TempDir dir;
    test::writeBytes(dir / "r.csv", "old contents that are longer");
    writeReportFile(dir / "r.csv", {u"NICK,SUM,"}, Codepage::fromSetting("949"));
    EXPECT_EQ(test::readBytes(dir / "r.csv"), "NICK,SUM,\r\n");
}

TEST(ReportFile, FailuresHaveTheirMessages)
{
    test::TempDir dir;
    EXPECT_EQ(writeError(dir / "no" / "r.csv"),
        "Cannot create file \"" + (dir / "no" / "r.csv").string() + "\". " + test::systemTexts().noSuchFolder);
    EXPECT_EQ(writeError(dir.path()),
        "Cannot create file \"" + dir.path().string() + "\". " + test::systemTexts().isAFolder);
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(writeError("/dev/full"), "Stream write error");
    }
}
