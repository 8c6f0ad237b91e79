#pragma once

#include "tally/platform/xlsx_library.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The workbook as the library writes it: the workbook itself, freed unless closed, and the cells of
// one of its sheets, each call's failure turned into the report's message.
namespace tally::detail {

using platform::XlsxLibrary;

// Throws the report's message for a failure of the library.
void check(const XlsxLibrary& x, lxw_error error);

// The library's workbook, freed unless closed.
class Workbook {
public:
    // A workbook written to narrowName, a sheet's rows at a time; detailRows tells whether it needs
    // ZIP64.
    Workbook(const XlsxLibrary& x, const std::string& narrowName, std::uint64_t detailRows);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return m_workbook; }
    const XlsxLibrary& lib() const { return m_x; }

    lxw_worksheet* addSheet(std::string_view name);

    // Writes the workbook out whole.
    void close();

private:
    const XlsxLibrary& m_x;
    lxw_workbook* m_workbook = nullptr;
    std::string m_tmpdir;
};

// The workbook's two formats: the bold of headers, and numbers with their thousands' commas.
struct Formats {
    lxw_format* bold;
    lxw_format* numbers;
};

// Cells of one sheet.
class SheetWriter {
public:
    SheetWriter(const XlsxLibrary& x, lxw_worksheet* sheet, lxw_format* numbers)
        : m_x(x)
        , m_sheet(sheet)
        , m_numbers(numbers)
    {
    }

    void text(lxw_row_t row, lxw_col_t column, const std::string& text, lxw_format* format = nullptr);

    // A number, or its digits as text where a double would lose some.
    void number(lxw_row_t row, lxw_col_t column, std::int64_t value);

    // A bold header in the first row, frozen, with an autofilter over it and the rows under it.
    void header(lxw_format* bold, const std::vector<std::string>& titles, lxw_row_t lastRow);

    // Each column as wide as its widest content shows.
    void widths(const std::vector<double>& contentWidths);

private:
    const XlsxLibrary& m_x;
    lxw_worksheet* m_sheet;
    lxw_format* m_numbers;
};

} // namespace tally::detail
