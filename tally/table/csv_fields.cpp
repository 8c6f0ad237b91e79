#include "tally/table/csv_fields.h"

#include <charconv>
#include <iterator>

namespace tally::detail {

void appendField(std::u16string& line, std::u16string_view field, ReportFields fields, FormulaGuard& formulas)
{
    const bool guard = fields == ReportFields::Guarded && formulas.needed(field);
    // Names come from chat and may hold commas; unquoted, they would shift every column after them.
    if (!guard && field.find_first_of(u",\"\r\n") == std::u16string_view::npos) {
        line += field;
    } else {
        line += u'"';
        if (guard) {
            line += u'\'';
        }
        for (const char16_t c : field) {
            if (c == u'"') {
                line += u'"';
            }
            line += c;
        }
        line += u'"';
    }
    line += u',';
}

void appendNumber(std::u16string& line, std::int64_t value)
{
    // A report has a number for every name and item: no string of its own for each.
    char digits[24];
    const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    line.append(static_cast<const char*>(digits), end);
    line += u',';
}

} // namespace tally::detail
