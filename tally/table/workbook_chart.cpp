// The bar chart of the largest totals beside sheet "합계", and the hidden sheet it reads them from.

#include "tally/table/workbook_chart.h"

#include "tally/base/error.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tally::detail {

namespace {

// Ranks the report's rows by total, copies the names and totals of the leaders to a sheet of their
// own, hides it, and points a column chart at those cells. The chart refers to cells by position,
// so the series' ranges must match where the loop puts its rows: the header in row 0, names in
// column 0, totals in column 1.
constexpr std::size_t kChartNames = 20;
constexpr std::string_view kChartSheet = "차트 자료";

} // namespace

void writeChart(Workbook& workbook, const Formats& formats, lxw_worksheet* sheet, lxw_col_t column,
    const TallyTable& table, CellTexts& names, std::vector<std::size_t> rows)
{
    const XlsxLibrary& x = workbook.lib();
    // The largest totals first; among equal ones, the report's order.
    std::stable_sort(rows.begin(), rows.end(),
        [&](std::size_t first, std::size_t second) { return table.rowTotal(first) > table.rowTotal(second); });
    // The minimum keeps resize() from padding a short list with row 0: 7 rows stay 7, 50 become
    // 20.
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
    // The library takes a terminated string, which a string_view does not promise.
    const std::string dataSheet(kChartSheet);
    // Rows count from 0 and the header takes the first, so the last name's row equals the number
    // of names: 20 names fill rows 1 to 20.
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

} // namespace tally::detail
