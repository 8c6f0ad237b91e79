// Sheets "상세", "상세 2", ...: every donation of the run, a row each.

#include "tally/table/workbook_detail.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace tally::detail {

namespace {

// Streams the donations, in run order, into one sheet after another, starting a new one when a row
// is due and the current sheet is full. The count of rows written so far decides both when that
// happens and what number the new sheet's name bears. Header, widths and log names are worked out
// once, before the first sheet.
constexpr std::string_view kDetailSheet = "상세";
constexpr std::array<std::string_view, 5> kDetailHeader = { "로그", "줄", "이름", "품목", "수량" };

// Each column's width: the widest log name, name and item, and numbers up to a million.
std::vector<double> detailWidths(const TallyTable& table, const std::vector<std::u16string>& logNames)
{
    std::vector<double> widths(kDetailHeader.size(), 0);
    widths[0] = shownWidth(u"로그");
    for (const std::u16string& log : logNames) {
        widths[0] = std::max(widths[0], shownWidth(log));
    }
    // "1,000,000" shows 9 wide: 7 digits and 2 commas.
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
    return widths;
}

} // namespace

// sheetRows must be at least 2, as one row goes to the header and the rest, perSheet, is a
// divisor. The log of each donation must be an index into logNames.
void writeDetail(Workbook& workbook, const Formats& formats, const TallyTable& table, const DetailRows& detail,
    const std::vector<std::u16string>& logNames, std::uint32_t sheetRows, CellTexts& names, CellTexts& items)
{
    std::vector<std::string> logs;
    for (const std::u16string& log : logNames) {
        logs.push_back(cellText(log));
    }
    const std::vector<double> widths = detailWidths(table, logNames);
    const std::vector<std::string> header(kDetailHeader.begin(), kDetailHeader.end());
    const std::uint64_t perSheet = sheetRows - 1;

    std::uint64_t written = 0;
    std::optional<SheetWriter> writer;
    lxw_row_t at = 0;
    const auto newSheet = [&] {
        // With 3 donations a sheet, written is 0, 3 and 6 here, which gives "상세", "상세 2" and "상세
        // 3".
        const std::uint64_t sheet = written / perSheet;
        std::string name(kDetailSheet);
        if (sheet != 0) {
            name += ' ';
            name += std::to_string(sheet + 1);
        }
        writer.emplace(workbook.lib(), workbook.addSheet(name), formats.numbers);
        // The last sheet takes what is left: 7 donations at 3 a sheet make 3, 3 and 1.
        const std::uint64_t rows = std::min(perSheet, detail.size() - written);
        writer->header(formats.bold, header, static_cast<lxw_row_t>(rows));
        writer->widths(widths);
        at = 1;
    };
    // The loop below opens a sheet only when a donation comes, so an empty run gets its header
    // here.
    if (detail.size() == 0) {
        newSheet();
        return;
    }
    detail.forEach([&](const DetailRow& row) {
        // Holds for the first donation too, so writer is set before its first use. Tested before a
        // row rather than after, it leaves no empty sheet when the last one is exactly full.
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

} // namespace tally::detail
