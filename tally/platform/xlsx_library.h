#pragma once

#include <xlsxwriter.h>

#include <string>

// The functions of libxlsxwriter that the workbook report calls. On Linux the library is loaded
// only when a workbook is written: it brings a cryptography library with it whose loading alone
// would cost every run of the command line a few milliseconds. On Windows it is linked statically.
namespace tally::platform {

#define DONATION_TALLY_XLSX_FUNCTIONS(F)                                                                               \
    F(lxw_strerror)                                                                                                    \
    F(lxw_workbook_free)                                                                                               \
    F(workbook_new_opt)                                                                                                \
    F(workbook_add_worksheet)                                                                                          \
    F(workbook_add_format)                                                                                             \
    F(workbook_add_chart)                                                                                              \
    F(workbook_set_properties)                                                                                         \
    F(workbook_set_custom_property_string)                                                                             \
    F(workbook_close)                                                                                                  \
    F(format_set_bold)                                                                                                 \
    F(format_set_num_format)                                                                                           \
    F(worksheet_write_string)                                                                                          \
    F(worksheet_write_number)                                                                                          \
    F(worksheet_freeze_panes)                                                                                          \
    F(worksheet_autofilter)                                                                                            \
    F(worksheet_set_column)                                                                                            \
    F(worksheet_activate)                                                                                              \
    F(worksheet_hide)                                                                                                  \
    F(worksheet_insert_chart_opt)                                                                                      \
    F(chart_add_series)                                                                                                \
    F(chart_series_set_categories)                                                                                     \
    F(chart_series_set_values)                                                                                         \
    F(chart_series_set_name)                                                                                           \
    F(chart_title_set_name)                                                                                            \
    F(chart_legend_set_position)                                                                                       \
    F(chart_axis_set_num_format)

// A pointer to each of those functions, under its own name.
struct XlsxLibrary {
#define DONATION_TALLY_XLSX_POINTER(name) decltype(&::name) name = nullptr;
    DONATION_TALLY_XLSX_FUNCTIONS(DONATION_TALLY_XLSX_POINTER)
#undef DONATION_TALLY_XLSX_POINTER
};

// The library, loaded at the first call; nullptr, with the system's reason in whyNot, when it cannot be.
const XlsxLibrary* xlsxLibrary(std::u16string& whyNot);

} // namespace tally::platform
