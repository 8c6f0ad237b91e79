// The workbook report: the library writes it to a scratch file, which is then copied into the
// report, whole or not at all. Its sheets are written by workbook_totals.cpp (and its chart by
// workbook_chart.cpp) and workbook_detail.cpp; workbook_cells.cpp says what a cell holds of text that
// a workbook cannot hold as it is.

#include "tally/table/workbook_file.h"

#include "tally/base/error.h"
#include "tally/io/output_file.h"
#include "tally/platform/files.h"
#include "tally/platform/scratch_file.h"
#include "tally/platform/xlsx_library.h"
#include "tally/table/workbook_cells.h"
#include "tally/table/workbook_detail.h"
#include "tally/table/workbook_sheet.h"
#include "tally/table/workbook_totals.h"

#include <optional>
#include <string>
#include <string_view>

namespace tally {

using detail::CellTexts;
using detail::check;
using detail::Formats;
using detail::kTotalsSheet;
using detail::Workbook;
using detail::writeDetail;
using detail::writeTotals;
using platform::XlsxLibrary;

namespace {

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
