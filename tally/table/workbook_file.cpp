#include "tally/table/workbook_file.h"

#include "tally/base/error.h"
#include "tally/base/text.h"
#include "tally/io/output_file.h"
#include "tally/platform/files.h"
#include "tally/platform/scratch_file.h"
#include "tally/platform/xlsx_library.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

namespace tally {

namespace {

// What a cell holds at most: characters (code points, as the library counts them).
constexpr std::size_t kMostCellCharacters = 32'767;
// Integers beyond this may not survive as a number: a cell holds a double.
constexpr std::int64_t kMostExactNumber = std::int64_t(1) << 53;
constexpr std::size_t kChartNames = 20;
// Column widths, in characters of the default font.
constexpr double kLeastWidth = 8;
constexpr double kMostWidth = 60;

// A workbook over 4 GB needs ZIP64, which some readers refuse; a row of the detail takes some 30
// bytes compressed, so only a detail this long asks for it.
constexpr std::uint64_t kZip64Rows = 100'000'000;

constexpr std::string_view kTotalsSheet = "합계";
constexpr std::string_view kDetailSheet = "상세";
constexpr std::string_view kChartSheet = "차트 자료";
constexpr std::array<std::string_view, 5> kDetailHeader = { "로그", "줄", "이름", "품목", "수량" };

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Text as a cell holds it: UTF-8 (a lone surrogate becoming U+FFFD), cut at a cell's most
// characters. Control characters are left to the library, which writes them as "_x0001_" and the
// like, the escape that spreadsheets read back.
std::string cellText(std::u16string_view text)
{
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < kMostCellCharacters; ++characters) {
        at += at + 1 < text.size() && isHighSurrogate(text[at]) && isLowSurrogate(text[at + 1]) ? 2 : 1;
    }
    return toUtf8(text.substr(0, at));
}

// How wide text shows, in characters of the default font: Hangul, CJK and full-width forms take two.
double shownWidth(std::u16string_view text)
{
    double width = 0;
    for (const char16_t c : text) {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
            || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
            || (c >= 0xFFE0 && c <= 0xFFE6);
        width += isLowSurrogate(c) ? 0 : wide ? 2 : 1;
        if (width > kMostWidth) {
            break;
        }
    }
    return width;
}

// The width of a number with its thousands' commas.
double numberWidth(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return static_cast<double>(digits.size() + (digits.size() - 1) / 3);
}

double columnWidth(double contentWidth) { return std::clamp(contentWidth + 2, kLeastWidth, kMostWidth); }

using platform::XlsxLibrary;

[[noreturn]] void failWrite(const XlsxLibrary& x, lxw_error error)
{
    const std::string why = x.lxw_strerror(error);
    throw Error(u"Stream write error. " + fromUtf8(why));
}

void check(const XlsxLibrary& x, lxw_error error)
{
    if (error != LXW_NO_ERROR) {
        failWrite(x, error);
    }
}

// The library's workbook, freed unless closed.
class Workbook {
public:
    Workbook(const XlsxLibrary& x, const std::string& narrowName, std::uint64_t detailRows)
        : m_x(x)
    {
        m_tmpdir = platform::narrowTemporaryFolder();
        lxw_workbook_options options {};
        // Each row goes to the sheet's temporary file as soon as the next begins, and text is
        // written in its cell rather than kept in a table of strings: nothing grows with the rows.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmpdir.empty() ? nullptr : m_tmpdir.data();
        options.use_zip64 = detailRows > kZip64Rows ? LXW_TRUE : LXW_FALSE;
        m_workbook = m_x.workbook_new_opt(narrowName.c_str(), &options);
        if (m_workbook == nullptr) {
            throw Error(u"Stream write error");
        }
    }
    ~Workbook()
    {
        if (m_workbook != nullptr) {
            m_x.lxw_workbook_free(m_workbook);
        }
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return m_workbook; }
    const XlsxLibrary& lib() const { return m_x; }

    lxw_worksheet* addSheet(std::string_view name)
    {
        lxw_worksheet* sheet = m_x.workbook_add_worksheet(m_workbook, std::string(name).c_str());
        if (sheet == nullptr) {
            throw Error(u"Stream write error");
        }
        return sheet;
    }

    void close()
    {
        lxw_workbook* workbook = std::exchange(m_workbook, nullptr);
        check(m_x, m_x.workbook_close(workbook));
    }

private:
    const XlsxLibrary& m_x;
    lxw_workbook* m_workbook = nullptr;
    std::string m_tmpdir;
};

class SheetWriter {
public:
    SheetWriter(const XlsxLibrary& x, lxw_worksheet* sheet, lxw_format* numbers)
        : m_x(x)
        , m_sheet(sheet)
        , m_numbers(numbers)
    {
    }

    void text(lxw_row_t row, lxw_col_t column, const std::string& text, lxw_format* format = nullptr)
    {
        check(m_x, m_x.worksheet_write_string(m_sheet, row, column, text.c_str(), format));
    }

    // A number, or its digits as text where a double would lose some.
    void number(lxw_row_t row, lxw_col_t column, std::int64_t value)
    {
        if (value > kMostExactNumber || value < -kMostExactNumber) {
            check(m_x, m_x.worksheet_write_string(m_sheet, row, column, std::to_string(value).c_str(), nullptr));
            return;
        }
        check(m_x, m_x.worksheet_write_number(m_sheet, row, column, static_cast<double>(value), m_numbers));
    }

    // A bold header in the first row, frozen, with an autofilter over it and the rows under it.
    void header(lxw_format* bold, const std::vector<std::string>& titles, lxw_row_t lastRow)
    {
        for (std::size_t column = 0; column < titles.size(); ++column) {
            text(0, static_cast<lxw_col_t>(column), titles[column], bold);
        }
        m_x.worksheet_freeze_panes(m_sheet, 1, 0);
        check(m_x, m_x.worksheet_autofilter(m_sheet, 0, 0, lastRow, static_cast<lxw_col_t>(titles.size() - 1)));
    }

    void widths(const std::vector<double>& contentWidths)
    {
        for (std::size_t column = 0; column < contentWidths.size(); ++column) {
            const auto at = static_cast<lxw_col_t>(column);
            check(m_x, m_x.worksheet_set_column(m_sheet, at, at, columnWidth(contentWidths[column]), nullptr));
        }
    }

private:
    const XlsxLibrary& m_x;
    lxw_worksheet* m_sheet;
    lxw_format* m_numbers;
};

// Names and items as cells hold them, each converted once, when first written.
class CellTexts {
public:
    explicit CellTexts(const std::vector<std::u16string>& texts)
        : m_texts(texts)
        , m_cells(texts.size())
    {
    }

    const std::string& operator[](std::size_t index)
    {
        std::optional<std::string>& cell = m_cells[index];
        if (!cell) {
            cell = cellText(m_texts[index]);
        }
        return *cell;
    }

private:
    const std::vector<std::u16string>& m_texts;
    std::vector<std::optional<std::string>> m_cells;
};

struct Formats {
    lxw_format* bold;
    lxw_format* numbers;
};

// What sheet "합계" holds before it is written: the report's rows, each column's total (SUM's
// last) and each column's width.
struct TotalsTable {
    std::vector<std::size_t> rows;
    std::vector<std::int64_t> columnTotals;
    std::vector<double> widths;
};

TotalsTable measureTotals(const TallyTable& table)
{
    const std::size_t columns = table.items().size() + 2;
    TotalsTable totals { {}, std::vector<std::int64_t>(columns - 1, 0), std::vector<double>(columns, 0) };
    std::vector<double>& widths = totals.widths;
    widths[0] = std::max(shownWidth(u"NICK"), shownWidth(u"합계"));
    for (std::size_t column = 0; column < table.items().size(); ++column) {
        widths[column + 1] = shownWidth(table.items()[column]);
    }
    widths[columns - 1] = shownWidth(u"SUM");
    forEachReportRow(table, [&](std::size_t row, const std::vector<std::int64_t>& cells, std::int64_t sum) {
        totals.rows.push_back(row);
        widths[0] = std::max(widths[0], shownWidth(table.names()[row]));
        for (std::size_t column = 0; column < cells.size(); ++column) {
            totals.columnTotals[column] += cells[column];
        }
        totals.columnTotals.back() += sum;
    });
    for (std::size_t column = 1; column < columns; ++column) {
        widths[column] = std::max(widths[column], numberWidth(totals.columnTotals[column - 1]));
    }
    return totals;
}

// The chart of the largest totals, beside the table from column on, and the hidden sheet of the
// names and totals it shows. rows: the report's rows.
void writeChart(Workbook& workbook, const Formats& formats, lxw_worksheet* sheet, lxw_col_t column,
    const TallyTable& table, CellTexts& names, std::vector<std::size_t> rows)
{
    const XlsxLibrary& x = workbook.lib();
    // The largest totals first; among equal ones, the report's order.
    std::stable_sort(rows.begin(), rows.end(),
        [&](std::size_t first, std::size_t second) { return table.rowTotal(first) > table.rowTotal(second); });
    rows.resize(std::min(rows.size(), kChartNames));
    lxw_worksheet* data = workbook.addSheet(kChartSheet);
    SheetWriter dataWriter(x, data, formats.numbers);
    dataWriter.header(formats.bold, { "NICK", "SUM" }, static_cast<lxw_row_t>(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        dataWriter.text(static_cast<lxw_row_t>(k + 1), 0, names[rows[k]]);
        dataWriter.number(static_cast<lxw_row_t>(k + 1), 1, table.rowTotal(rows[k]));
    }
    x.worksheet_hide(data);

    lxw_chart* chart = x.workbook_add_chart(workbook.get(), LXW_CHART_COLUMN);
    if (chart == nullptr) {
        throw Error(u"Stream write error");
    }
    const std::string dataSheet(kChartSheet);
    const auto last = static_cast<lxw_row_t>(rows.size());
    lxw_chart_series* series = x.chart_add_series(chart, nullptr, nullptr);
    x.chart_series_set_categories(series, dataSheet.c_str(), 1, 0, last, 0);
    x.chart_series_set_values(series, dataSheet.c_str(), 1, 1, last, 1);
    x.chart_series_set_name(series, "SUM");
    x.chart_title_set_name(chart, "합계 상위 20명");
    x.chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    x.chart_axis_set_num_format(chart->y_axis, "#,##0");
    lxw_chart_options place {};
    place.x_scale = 1.2;
    place.y_scale = 1.5;
    check(x, x.worksheet_insert_chart_opt(sheet, 1, column, chart, &place));
}

// Sheet "합계" and, on a sheet of its own, the largest totals that its chart shows.
void writeTotals(Workbook& workbook, const Formats& formats, lxw_worksheet* sheet, const TallyTable& table,
    CellTexts& names, CellTexts& items)
{
    const XlsxLibrary& x = workbook.lib();
    const std::size_t columns = table.items().size() + 2;
    const TotalsTable totals = measureTotals(table);

    SheetWriter writer(x, sheet, formats.numbers);
    std::vector<std::string> header { "NICK" };
    for (std::size_t column = 0; column < table.items().size(); ++column) {
        header.push_back(items[column]);
    }
    header.emplace_back("SUM");
    writer.header(formats.bold, header, static_cast<lxw_row_t>(totals.rows.size()));
    writer.widths(totals.widths);
    lxw_row_t at = 1;
    forEachReportRow(table, [&](std::size_t row, const std::vector<std::int64_t>& cells, std::int64_t sum) {
        writer.text(at, 0, names[row]);
        for (std::size_t column = 0; column < cells.size(); ++column) {
            writer.number(at, static_cast<lxw_col_t>(column + 1), cells[column]);
        }
        writer.number(at, static_cast<lxw_col_t>(columns - 1), sum);
        ++at;
    });
    writer.text(at, 0, std::string(kTotalsSheet), formats.bold);
    for (std::size_t column = 1; column < columns; ++column) {
        writer.number(at, static_cast<lxw_col_t>(column), totals.columnTotals[column - 1]);
    }
    x.worksheet_activate(sheet);

    if (!totals.rows.empty()) {
        writeChart(workbook, formats, sheet, static_cast<lxw_col_t>(columns), table, names, totals.rows);
    }
}

// Sheets "상세", "상세 2", ...: sheetRows rows each at most, the header among them.
void writeDetail(Workbook& workbook, const Formats& formats, const TallyTable& table, const DetailRows& detail,
    const std::vector<std::u16string>& logNames, std::uint32_t sheetRows, CellTexts& names, CellTexts& items)
{
    std::vector<std::string> logs;
    std::vector<double> widths(kDetailHeader.size(), 0);
    widths[0] = shownWidth(u"로그");
    for (const std::u16string& log : logNames) {
        logs.push_back(cellText(log));
        widths[0] = std::max(widths[0], shownWidth(log));
    }
    widths[1] = numberWidth(1'000'000);
    widths[2] = shownWidth(u"이름");
    for (const std::u16string& name : table.names()) {
        widths[2] = std::max(widths[2], shownWidth(name));
    }
    widths[3] = shownWidth(u"품목");
    for (const std::u16string& item : table.items()) {
        widths[3] = std::max(widths[3], shownWidth(item));
    }
    widths[4] = numberWidth(1'000'000);
    const std::vector<std::string> header(kDetailHeader.begin(), kDetailHeader.end());
    const std::uint64_t perSheet = sheetRows - 1;

    std::uint64_t written = 0;
    std::optional<SheetWriter> writer;
    lxw_row_t at = 0;
    const auto newSheet = [&] {
        const std::uint64_t sheet = written / perSheet;
        std::string name(kDetailSheet);
        if (sheet != 0) {
            name += ' ';
            name += std::to_string(sheet + 1);
        }
        writer.emplace(workbook.lib(), workbook.addSheet(name), formats.numbers);
        const std::uint64_t rows = std::min(perSheet, detail.size() - written);
        writer->header(formats.bold, header, static_cast<lxw_row_t>(rows));
        writer->widths(widths);
        at = 1;
    };
    if (detail.size() == 0) {
        newSheet();
        return;
    }
    detail.forEach([&](const DetailRow& row) {
        if (written % perSheet == 0) {
            newSheet();
        }
        writer->text(at, 0, logs[row.log]);
        writer->number(at, 1, static_cast<std::int64_t>(row.line));
        writer->text(at, 2, names[row.row]);
        writer->text(at, 3, items[row.column]);
        writer->number(at, 4, row.amount);
        ++at;
        ++written;
    });
}

// Copies the file the library wrote into the report.
void copyInto(OutputFile& report, const std::filesystem::path& written)
{
    std::u16string why;
    const platform::FileHandle file = platform::openForReading(written, why);
    if (file == platform::kNoFile) {
        throw Error(u"Stream write error. " + why);
    }
    std::vector<char> block(1 << 20);
    try {
        for (;;) {
            const std::optional<std::size_t> got = platform::readSome(file, block, why);
            if (!got) {
                throw Error(u"Stream write error. " + why);
            }
            if (*got == 0) {
                break;
            }
            report.write(std::string_view(block.data(), *got));
        }
    } catch (...) {
        platform::closeFile(file);
        throw;
    }
    platform::closeFile(file);
}

} // namespace

bool isWorkbookPath(const std::filesystem::path& path)
{
    std::u16string extension = path.extension().u16string();
    for (char16_t& c : extension) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return extension == u".xlsx";
}

void writeWorkbookFile(const std::filesystem::path& path, const TallyTable& table, const DetailRows& detail,
    const std::vector<std::u16string>& logNames, std::uint32_t sheetRows)
{
    // The report's own rules (where it may go, its messages, whole or not at all) come from
    // OutputFile. The library opens files by a narrow name, which on Windows cannot spell every
    // path: it writes to a scratch file of a name it can open, which is then copied into the report.
    std::u16string why;
    const XlsxLibrary* x = platform::xlsxLibrary(why);
    if (x == nullptr) {
        throw Error(u"Cannot write a workbook. " + why);
    }
    OutputFile report(path);
    std::optional<platform::ScratchFile> scratch = platform::ScratchFile::create(why);
    if (!scratch) {
        throw Error(u"Stream write error. " + why);
    }
    {
        Workbook workbook(*x, scratch->narrowName(), detail.size());
        lxw_doc_properties properties {};
        std::string title = "기증 집계";
        std::string program = std::string("donation-tally ") + DONATION_TALLY_VERSION;
        properties.title = title.data();
        properties.comments = program.data();
        check(*x, x->workbook_set_properties(workbook.get(), &properties));
        check(*x, x->workbook_set_custom_property_string(workbook.get(), "Program", program.c_str()));

        Formats formats {};
        formats.bold = x->workbook_add_format(workbook.get());
        x->format_set_bold(formats.bold);
        formats.numbers = x->workbook_add_format(workbook.get());
        x->format_set_num_format(formats.numbers, "#,##0");

        CellTexts names(table.names());
        CellTexts items(table.items());
        lxw_worksheet* totals = workbook.addSheet(kTotalsSheet);
        // The chart's data sheet is added by writeTotals() after the detail's, so that those follow
        // "합계" in order.
        writeDetail(workbook, formats, table, detail, logNames, sheetRows, names, items);
        writeTotals(workbook, formats, totals, table, names, items);
        workbook.close();
    }
    copyInto(report, scratch->path());
    report.commit();
}

} // namespace tally
