#include "tally/error.h"
#include "tally/platform/files.h"
#include "tally/table/report_file.h"
#include "tally/tally_run.h"
#include "tally/testing/report_lines.h"

#include "test_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tally;

namespace {

const Codepage& cp949()
{
    static const Codepage codepage = Codepage::fromSetting("949");
    return codepage;
}

std::string writeError(const std::filesystem::path& path, const TallyTable& table = {})
{
    try {
        writeReportFile(path, table, ReportFields::Guarded, cp949());
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

// A table whose report runs to about lines × 1,000 bytes.
TallyTable bigTable(int lines)
{
    TallyTable table;
    for (int item = 0; item < 200; ++item) {
        table.findOrAddItem(u"item" + std::u16string(1, char16_t(u'0' + item % 10)) + char16_t(u'A' + item / 10));
    }
    for (int name = 0; name < lines; ++name) {
        const std::size_t row = table.findOrAddName(u"name" + std::u16string(1, char16_t(0xAC00 + name)));
        table.credit(row, static_cast<std::size_t>(name % 200), 1000 + name);
    }
    return table;
}

// Everything in a folder but the named files: what a save left behind.
std::vector<std::string> otherFiles(const std::filesystem::path& folder, std::initializer_list<std::string> known)
{
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            others.push_back(name);
        }
    }
    return others;
}

} // namespace

TEST(ReportFile, LinesInTheLegacyCodePageWithCrLf)
{
    EXPECT_EQ(encodeReport({ u"NICK,장미,SUM,", u"미나,5,5," }, cp949()),
        "NICK,\xC0\xE5\xB9\xCC,SUM,\r\n\xB9\xCC\xB3\xAA,5,5,\r\n");
    // Characters the code page cannot hold, a lone surrogate among them, become "?", not a close
    // equivalent (é is no e); each half of a surrogate pair one, as Windows makes them.
    EXPECT_EQ(encodeReport({ u"\U0001F339\u00E9x\xD800" }, cp949()), "???x?\r\n");
    EXPECT_EQ(encodeReport({}, cp949()), "");
    EXPECT_EQ(encodeReport({u"caf\u00E9"}, Codepage::fromSetting("1252")), "caf\xE9\r\n");
}

// Look-alikes of the signs that begin a formula are written as themselves where the code page holds
// them (949 has all but U+2212) and as "?" where it does not: never as the signs, as Windows' best
// fit would make them. The guard then has nothing to guard.
TEST(ReportFile, LookAlikesOfFormulaSignsAreNotWrittenAsSigns)
{
    TallyTable table;
    table.credit(table.findOrAddName(u"\uFF1DHYPERLINK(\"http://x\",\"y\")"), table.findOrAddItem(u"\uFF0B1"), 5);
    table.credit(table.findOrAddName(u"\uFF20A1"), table.findOrAddItem(u"\u22122"), 3);
    table.credit(table.findOrAddName(u"\uFF0DA1"), 0, 1);
    const struct {
        const char* codepage;
        std::string report;
    } cases[] = {
        { "1252",
            "NICK,?1,?2,SUM,\r\n\"?HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",5,0,5,\r\n?A1,0,3,3,\r\n?A1,1,0,1,\r\n" },
        { "949",
            "NICK,\xA3\xAB"
            "1,?2,SUM,\r\n\"\xA3\xBDHYPERLINK(\"\"http://x\"\",\"\"y\"\")\",5,0,5,\r\n"
            "\xA3\xC0"
            "A1,0,3,3,\r\n\xA3\xAD"
            "A1,1,0,1,\r\n" },
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codepage);
        writeReportFile(dir / "r.csv", table, ReportFields::Guarded, Codepage::fromSetting(c.codepage));
        EXPECT_EQ(test::readBytes(dir / "r.csv"), c.report);
    }

    // An ignorable character that the code page lacks is written "?", as on Windows, and not left
    // out: the sign behind it then begins no field.
    TallyTable hidden;
    hidden.credit(hidden.findOrAddName(u"\u200B=1+2"), hidden.findOrAddItem(u"Rose"), 1);
    for (const char* codepage : { "1252", "949" }) {
        SCOPED_TRACE(codepage);
        writeReportFile(dir / "r.csv", hidden, ReportFields::Guarded, Codepage::fromSetting(codepage));
        EXPECT_EQ(test::readBytes(dir / "r.csv"), "NICK,Rose,SUM,\r\n?=1+2,1,1,\r\n");
    }
}

// A conversion that makes a look-alike the sign itself: the field it begins is guarded in the file.
TEST(ReportFile, AFieldWrittenWithASignIsGuarded)
{
    const ReportEncoder fullWidthEqualsAsEquals = [](std::u16string_view text) {
        std::string bytes;
        for (const char16_t c : text) {
            bytes += c == u'\uFF1D' ? '=' : c < 0x80 ? static_cast<char>(c) : '?';
        }
        return bytes;
    };
    TallyTable table;
    table.credit(table.findOrAddName(u"\uFF1DHYPERLINK(\"http://x\",\"y\")"), table.findOrAddItem(u"\uFF1D1+2"), 5);
    test::TempDir dir;
    writeReportFile(dir / "r.csv", table, ReportFields::Guarded, fullWidthEqualsAsEquals);
    EXPECT_EQ(
        test::readBytes(dir / "r.csv"), "NICK,\"'=1+2\",SUM,\r\n\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",5,5,\r\n");
    writeReportFile(dir / "r.csv", table, ReportFields::Raw, fullWidthEqualsAsEquals);
    EXPECT_EQ(test::readBytes(dir / "r.csv"), "NICK,=1+2,SUM,\r\n\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",5,5,\r\n");
}

// The file gets the report's lines exactly as the code page encodes them whole, however many
// batches it is written in, and wherever its ASCII is written apart from the rest: in code pages
// that keep ASCII as it is (949, UTF-8, 1252) and in one that does not (UTF-7, where "+" is "+-").
TEST(ReportFile, WrittenLineByLineAsBuilt)
{
    test::TempDir dir;
    for (const char* setting : { "949", "65001", "1252", "65000" }) {
        const Codepage codepage = Codepage::fromSetting(setting);
        for (const int lines : { 0, 3, 400 }) {
            TallyTable table = bigTable(lines);
            if (lines != 0) {
                // Runs of other characters at a line's start and end, ones the code page lacks, a
                // lone surrogate, and a line longer than a batch.
                table.credit(table.findOrAddName(u"\U0001F339x+\u00E9\xD800,\"q\"\uAC00"), 1, 7);
                table.credit(table.findOrAddName(std::u16string(70000, u'\uAC01') + u"a\u00E9"), 2, 8);
            }
            writeReportFile(dir / "r.csv", table, ReportFields::Guarded, codepage);
            const std::vector<std::u16string> report
                = buildReportLines(table, ReportFields::Guarded, reportEncoder(codepage));
            EXPECT_EQ(test::readBytes(dir / "r.csv"), encodeReport(report, codepage))
                << setting << ", " << lines << " lines";
        }
    }
}

TEST(ReportFile, ReplacesAnExistingFileAndLeavesNothingBeside)
{
    test::TempDir dir;
    struct InFolder {
        explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
        ~InFolder() { std::filesystem::current_path(before); }
        const std::filesystem::path before = std::filesystem::current_path();
    } inFolder(dir.path());
    // Spelt with forward slashes too, as Wine hands on a Unix path to a Windows program, and without
    // a folder, in the current one.
    for (const std::filesystem::path& report :
        { dir / "r.csv", std::filesystem::path((dir / "r.csv").generic_string()), std::filesystem::path("r.csv") }) {
        test::writeBytes(dir / "r.csv", "old contents that are longer");
        writeReportFile(report, TallyTable(), ReportFields::Guarded, cp949());
        EXPECT_EQ(test::readBytes(dir / "r.csv"), "NICK,SUM,\r\n") << report;
        EXPECT_EQ(otherFiles(dir.path(), { "r.csv" }), std::vector<std::string>());
    }
}

// A report whose name is as long as a file system allows (255 bytes on Linux, 255 UTF-16 code units
// on Windows) is saved like any other: its temporary file needs a name that fits too.
TEST(ReportFile, ANameAsLongAsTheFileSystemAllows)
{
    std::u16string hangul;
    for (int k = 0; k < 83; ++k) {
        hangul += char16_t(0xAC00 + k);
    }
    const struct {
        const char* label;
        std::u16string name;
    } cases[] = {
        { "255 ASCII letters", std::u16string(251, u'r') + u".csv" },
        { "83 Hangul syllables, 255 bytes in UTF-8", hangul + u"ab.csv" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const std::filesystem::path report = dir.path() / std::filesystem::path(c.name);
        test::writeBytes(report, "old");
        writeReportFile(report, TallyTable(), ReportFields::Guarded, cp949());
        EXPECT_EQ(test::readBytes(report), "NICK,SUM,\r\n");
        // The report alone, its temporary file gone.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

TEST(ReportFile, FailuresHaveTheirMessages)
{
    test::TempDir dir;
    EXPECT_EQ(writeError(dir / "no" / "r.csv"),
        "Cannot create file \"" + (dir / "no" / "r.csv").string() + "\". " + test::systemTexts().noSuchFolder);
    EXPECT_EQ(writeError(dir.path()),
        "Cannot create file \"" + dir.path().string() + "\". " + test::systemTexts().isAFolder);
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(writeError("/dev/full"), "Stream write error. No space left on device");
    }
}

#ifndef _WIN32

// A disk that fills up part way (here a limit on file sizes): the old report stays as it was,
// whole, and no part of the new one is left anywhere.
TEST(ReportFile, AWriteThatFailsPartWayKeepsTheOldReport)
{
    test::TempDir dir;
    test::writeBytes(dir / "r.csv", "the old report\r\n");
    struct rlimit old { };
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64 << 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = writeError(dir / "r.csv", bigTable(300));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(error, "Stream write error. File too large");
    EXPECT_EQ(test::readBytes(dir / "r.csv"), "the old report\r\n");
    EXPECT_EQ(otherFiles(dir.path(), { "r.csv" }), std::vector<std::string>());
}

// What the rename changes, and what it keeps: the file's permissions follow the old report; a new
// report takes the usual ones; a report saved through a symbolic link replaces the file it points
// to and leaves the link a link.
TEST(ReportFile, ThePathKeepsItsPermissionsAndLinks)
{
    test::TempDir dir;
    test::writeBytes(dir / "kept.csv", "old");
    ::chmod((dir / "kept.csv").c_str(), 0640);
    writeReportFile(dir / "kept.csv", TallyTable(), ReportFields::Guarded, cp949());
    struct stat info { };
    ::stat((dir / "kept.csv").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const mode_t mask = ::umask(022);
    writeReportFile(dir / "new.csv", TallyTable(), ReportFields::Guarded, cp949());
    ::umask(mask);
    ::stat((dir / "new.csv").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    std::filesystem::create_symlink("kept.csv", dir / "link.csv");
    std::filesystem::create_symlink("later.csv", dir / "dangling.csv");
    for (const char* link : { "link.csv", "dangling.csv" }) {
        writeReportFile(dir / link, bigTable(1), ReportFields::Guarded, cp949());
        EXPECT_TRUE(std::filesystem::is_symlink(dir / link)) << link;
        EXPECT_EQ(test::readBytes(dir / link), encodeReport(buildReportLines(bigTable(1)), cp949())) << link;
    }
    EXPECT_EQ(otherFiles(dir.path(), { "kept.csv", "new.csv", "link.csv", "dangling.csv", "later.csv" }),
        std::vector<std::string>());
}

// A FIFO is written in place; one that nobody reads is an error at once, not a wait without end.
TEST(ReportFile, AFifoWithoutAReaderIsAnError)
{
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(
        writeError(dir / "fifo"), "Cannot create file \"" + (dir / "fifo").string() + "\". No such device or address");
}

#endif
