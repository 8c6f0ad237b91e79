// Text and numbers as a workbook's cells hold them, and how wide they show.

#include "tally/table/workbook_cells.h"

#include "tally/base/text.h"

#include <algorithm>

namespace tally::detail {

namespace {

// Column widths, in characters of the default font.
constexpr double kLeastWidth = 8;
constexpr double kMostWidth = 60;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

// Control characters are left to the library, which writes them as "_x0001_" and the like, the
// escape that spreadsheets read back.
std::string cellText(std::u16string_view text)
{
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < kMostCellCharacters; ++characters) {
        at += at + 1 < text.size() && isHighSurrogate(text[at]) && isLowSurrogate(text[at + 1]) ? 2 : 1;
    }
    return toUtf8(text.substr(0, at));
}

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

double numberWidth(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return static_cast<double>(digits.size() + (digits.size() - 1) / 3);
}

double columnWidth(double contentWidth) { return std::clamp(contentWidth + 2, kLeastWidth, kMostWidth); }

} // namespace tally::detail
