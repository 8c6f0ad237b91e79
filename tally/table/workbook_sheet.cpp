// The library's workbook and the cells of its sheets, each failure of the library turned into the
// report's message.

#include "tally/table/workbook_sheet.h"

#include "tally/base/error.h"
#include "tally/base/text.h"
#include "tally/platform/scratch_file.h"
#include "tally/table/workbook_cells.h"

#include <utility>

namespace tally::detail {

namespace {

// A workbook over 4 GB needs ZIP64, which some readers refuse; a row of the detail takes some 30
// bytes compressed, so only a detail this long asks for it.
constexpr std::uint64_t kZip64Rows = 100'000'000;

[[noreturn]] void failWrite(const XlsxLibrary& x, lxw_error error)
{
    const std::string why = x.lxw_strerror(error);
    throw Error(u"Stream write error. " + fromUtf8(why));
}

} // namespace

void check(const XlsxLibrary& x, lxw_error error)
{
    if (error != LXW_NO_ERROR) {
        failWrite(x, error);
    }
}

Workbook::Workbook(const XlsxLibrary& x, const std::string& narrowName, std::uint64_t detailRows)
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

Workbook::~Workbook()
{
    if (m_workbook != nullptr) {
        m_x.lxw_workbook_free(m_workbook);
    }
}

lxw_worksheet* Workbook::addSheet(std::string_view name)
{
    lxw_worksheet* sheet = m_x.workbook_add_worksheet(m_workbook, std::string(name).c_str());
    if (sheet == nullptr) {
        throw Error(u"Stream write error");
    }
    return sheet;
}

void Workbook::close()
{
    lxw_workbook* workbook = std::exchange(m_workbook, nullptr);
    check(m_x, m_x.workbook_close(workbook));
}

void SheetWriter::text(lxw_row_t row, lxw_col_t column, const std::string& text, lxw_format* format)
{
    check(m_x, m_x.worksheet_write_string(m_sheet, row, column, text.c_str(), format));
}

void SheetWriter::number(lxw_row_t row, lxw_col_t column, std::int64_t value)
{
    if (value > kMostExactNumber || value < -kMostExactNumber) {
        check(m_x, m_x.worksheet_write_string(m_sheet, row, column, std::to_string(value).c_str(), nullptr));
        return;
    }
    check(m_x, m_x.worksheet_write_number(m_sheet, row, column, static_cast<double>(value), m_numbers));
}

void SheetWriter::header(lxw_format* bold, const std::vector<std::string>& titles, lxw_row_t lastRow)
{
    for (std::size_t column = 0; column < titles.size(); ++column) {
        text(0, static_cast<lxw_col_t>(column), titles[column], bold);
    }
    m_x.worksheet_freeze_panes(m_sheet, 1, 0);
    check(m_x, m_x.worksheet_autofilter(m_sheet, 0, 0, lastRow, static_cast<lxw_col_t>(titles.size() - 1)));
}

void SheetWriter::widths(const std::vector<double>& contentWidths)
{
    for (std::size_t column = 0; column < contentWidths.size(); ++column) {
        const auto at = static_cast<lxw_col_t>(column);
        check(m_x, m_x.worksheet_set_column(m_sheet, at, at, columnWidth(contentWidths[column]), nullptr));
    }
}

} // namespace tally::detail
