// The detail of a run (every donation, its log and line) and the writers of the detail: the
// workbook, read back by a reader of its own, and the CSV.

#include "tally/engine/log_tally.h"
#include "tally/error.h"
#include "tally/table/detail_rows.h"
#include "tally/table/report_file.h"
#include "tally/table/workbook_file.h"
#include "tally/testing/joined_logs_testing.h"
#include "tally/text.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace tally;

namespace {

using Listed = std::tuple<std::size_t, std::uint64_t, std::u16string, std::u16string, std::int64_t>;

// The donations of logs tallied as one, as the detail lists them: log, line, name, item, amount.
std::vector<Listed> listDonations(
    const std::vector<std::u16string>& logs, TallyOptions options = {}, TallyTable* tableOut = nullptr)
{
    std::vector<Donation> donations;
    options.onDonation = [&](const Donation& donation) { donations.push_back(donation); };
    const Codepage codepage = Codepage::fromSetting("949");
    JoinedLogs joined(
        codepage, [](std::u16string_view) {}, options);
    for (const std::u16string& log : logs) {
        JoinedLogsTesting::addBytes(joined, test::encodeLog(log, LogEncoding::Utf8));
    }
    TallyTable table = joined.takeTable();
    std::vector<Listed> listed;
    for (const Donation& donation : donations) {
        listed.emplace_back(
            donation.log, donation.line, table.names()[donation.row], table.items()[donation.column], donation.amount);
    }
    if (tableOut != nullptr) {
        *tableOut = std::move(table);
    }
    return listed;
}

} // namespace

TEST(Detail, RowsComeBackAsAdded)
{
    const std::vector<DetailRow> rows {
        { 0, 1, 0, 0, 5 },
        { 0, 1, 1, 2, -7 },
        { 0, 300'000, 70'000, 3, INT64_MIN },
        { 1, 2, 0, 0, INT64_MAX },
        { 0, 9, 0, 0, 0 }, // a log named again, its lines going back
        { 5, UINT64_MAX, SIZE_MAX, SIZE_MAX, 1 },
    };
    DetailRows detail;
    for (const DetailRow& row : rows) {
        detail.add(row);
    }
    std::vector<DetailRow> back;
    detail.forEach([&](const DetailRow& row) { back.push_back(row); });
    ASSERT_EQ(back.size(), rows.size());
    EXPECT_EQ(detail.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(std::tie(back[k].log, back[k].line, back[k].row, back[k].column, back[k].amount),
            std::tie(rows[k].log, rows[k].line, rows[k].row, rows[k].column, rows[k].amount))
            << "row " << k;
    }
}

TEST(Detail, EveryDonationWithItsLogAndLineAsTheLineRulesCountThem)
{
    // LF, CR LF and a lone CR each end a line; a donation before any name has the empty name; the
    // current name and the spelling first met carry from one log into the next; a line too long
    // to hold is counted like any other.
    const std::u16string longLine = u"[" + std::u16string(300, u'x') + u"]";
    const std::vector<std::u16string> logs {
        u"'Rose 1개' 기증 했습니다\n[Mina]\r\n'Rose 2개' 기증 했습니다\r'rose 3개' 기증 했습니다\n",
        u"'Rose 4개' 기증 했습니다\n" + longLine + u"\n[MINA] 'Gold 0x10개' 기증 했습니다",
    };
    const std::vector<Listed> expected {
        { 0, 1, u"", u"Rose", 1 },
        { 0, 3, u"Mina", u"Rose", 2 },
        { 0, 4, u"Mina", u"Rose", 3 },
        { 1, 1, u"Mina", u"Rose", 4 },
        { 1, 3, u"Mina", u"Gold", 16 },
    };
    EXPECT_EQ(listDonations(logs), expected);
    TallyOptions smallLines;
    smallLines.tuning.longLineUnits = 64;
    smallLines.tuning.readBytes = 7;
    EXPECT_EQ(listDonations(logs, smallLines), expected);
}

TEST(Detail, SummedByNameAndItemItEqualsTheTable)
{
    std::u16string log;
    for (int k = 0; k < 500; ++k) {
        log += u"[n" + std::u16string(1, static_cast<char16_t>(u'a' + k % 7)) + u"] 'i"
            + std::u16string(1, static_cast<char16_t>(u'a' + k % 5)) + u" " + fromUtf8(std::to_string(k - 100))
            + u"개' 기증 했습니다\n";
    }
    TallyTable table;
    std::map<std::pair<std::u16string, std::u16string>, std::int64_t> summed;
    for (const auto& [logIndex, line, name, item, amount] : listDonations({ log, log }, {}, &table)) {
        summed[{ name, item }] += amount;
    }
    for (std::size_t row = 0; row < table.names().size(); ++row) {
        for (std::size_t column = 0; column < table.items().size(); ++column) {
            EXPECT_EQ(table.cell(row, column), (summed[{ table.names()[row], table.items()[column] }]));
        }
    }
}

TEST(Detail, TheCsvHasTheReportsCodePageLineEndsAndGuard)
{
    test::TempDir dir;
    TallyTable table;
    table.findOrAddName(u"미나");
    table.findOrAddName(u"=cmd");
    table.findOrAddItem(u"Rose, red");
    DetailRows detail;
    detail.add({ 0, 2, 0, 0, 1200 });
    detail.add({ 1, 7, 1, 0, -5 });
    const std::vector<std::u16string> logs { u"월요일.txt", u"-" };
    const Codepage codepage = Codepage::fromSetting("949");
    writeDetailFile(dir / "detail.csv", table, detail, logs, ReportFields::Guarded, codepage);
    EXPECT_EQ(test::readBytes(dir / "detail.csv"),
        test::cp949(
            u"로그,줄,이름,품목,수량\r\n월요일.txt,2,미나,\"Rose, red\",1200\r\n-,7,\"'=cmd\",\"Rose, red\",-5\r\n"));
    writeDetailFile(dir / "detail.csv", table, detail, logs, ReportFields::Raw, codepage);
    EXPECT_EQ(test::readBytes(dir / "detail.csv"),
        test::cp949(
            u"로그,줄,이름,품목,수량\r\n월요일.txt,2,미나,\"Rose, red\",1200\r\n-,7,=cmd,\"Rose, red\",-5\r\n"));
}

TEST(Workbook, IsChosenByItsExtensionInAnyCase)
{
    for (const auto& [path, workbook] : std::vector<std::pair<std::string, bool>> { { "week.xlsx", true },
             { "dir/WEEK.XLSX", true }, { "w.Xlsx", true }, { "week.csv", false }, { "xlsx", false },
             { "week.xlsx.csv", false }, { "-", false } }) {
        EXPECT_EQ(isWorkbookPath(path), workbook) << path;
    }
}

// The workbook read back by openpyxl: typed cells, the header, the totals, the chart's data, the
// detail going on in a second sheet, and text and numbers that a cell cannot hold as they are (a
// control character is written as the escape spreadsheets read, which openpyxl leaves as it is).
TEST(Workbook, ReadBackByAReaderOfItsOwn)
{
    if (test::kWindows) {
        GTEST_SKIP() << "the reader runs on the host: tests/workbook/check_cli.py checks the Windows workbook";
    }
    test::TempDir dir;
    TallyTable table;
    const std::u16string longName(40'000, u'가');
    const std::size_t mina = table.findOrAddName(u"미나");
    const std::size_t formula = table.findOrAddName(u"=1+1");
    const std::size_t control = table.findOrAddName(u"a\u0001b\xD800");
    const std::size_t gone = table.findOrAddName(u"준호");
    const std::size_t longRow = table.findOrAddName(longName);
    const std::size_t rose = table.findOrAddItem(u"Rose");
    const std::size_t star = table.findOrAddItem(u"Gold Star");
    table.credit(mina, rose, 1200);
    table.credit(formula, star, (std::int64_t(1) << 53) + 1);
    table.credit(control, rose, 3);
    table.credit(gone, rose, 0);
    table.credit(longRow, star, 7);
    DetailRows detail;
    detail.add({ 0, 2, mina, rose, 1200 });
    detail.add({ 0, 3, formula, star, (std::int64_t(1) << 53) + 1 });
    detail.add({ 1, 1, control, rose, 3 });
    detail.add({ 1, 4, longRow, star, 7 });
    writeWorkbookFile(dir / "week.xlsx", table, detail, { u"월.txt", u"-" }, 3);

    const test::CommandResult read
        = test::runCommand(WORKBOOK_READER " '" + (dir / "week.xlsx").string() + "'", dir.path());
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out,
        "== 합계 visible active frozen=A2 filter=A1:D5\n"
        "b:'NICK' b:'Rose' b:'Gold Star' b:'SUM'\n"
        "s:'미나' n:1200 n:0 n:1200\n"
        "s:'=1+1' n:0 s:'9007199254740993' s:'9007199254740993'\n"
        "s:'a_x0001_b�' n:3 n:0 n:3\n"
        "s:'가가가가가...가가가가가 (32767)' n:0 n:7 n:7\n"
        "b:'합계' n:1203 s:'9007199254741000' s:'9007199254742203'\n"
        "== 상세 visible frozen=A2 filter=A1:E3\n"
        "b:'로그' b:'줄' b:'이름' b:'품목' b:'수량'\n"
        "s:'월.txt' n:2 s:'미나' s:'Rose' n:1200\n"
        "s:'월.txt' n:3 s:'=1+1' s:'Gold Star' s:'9007199254740993'\n"
        "== 상세 2 visible frozen=A2 filter=A1:E3\n"
        "b:'로그' b:'줄' b:'이름' b:'품목' b:'수량'\n"
        "s:'-' n:1 s:'a_x0001_b�' s:'Rose' n:3\n"
        "s:'-' n:4 s:'가가가가가...가가가가가 (32767)' s:'Gold Star' n:7\n"
        "== 차트 자료 hidden frozen=A2 filter=A1:B5\n"
        "b:'NICK' b:'SUM'\n"
        "s:'=1+1' s:'9007199254740993'\n"
        "s:'미나' n:1200\n"
        "s:'가가가가가...가가가가가 (32767)' n:7\n"
        "s:'a_x0001_b�' n:3\n"
        "title=기증 집계 comments=donation-tally " DONATION_TALLY_VERSION "\n");
}
