#pragma once

#include "tally/table/tally_table.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// The fields of a CSV file as the reports write them: quoted where a spreadsheet would split them,
// and guarded where it would run them as a formula.
namespace tally::detail {

// What a spreadsheet takes for the start of a formula: "=", "+", "-" or "@", and a tab or a CR,
// which some read past to a formula behind them.
inline constexpr std::string_view kFormulaSigns = "=+-@\t\r";

inline bool isFormulaSign(char16_t c)
{
    return c < 0x80 && kFormulaSigns.find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether a spreadsheet would take a field for a formula: by its text, and by the bytes it becomes
// in the report. A code page's conversion may make another character a sign (Windows' best fit
// makes "＝" "=" in code page 1252), or leave a character out (ICU's own substitution leaves out
// those that are ignorable, such as U+200B): what is written decides.
class FormulaGuard {
public:
    explicit FormulaGuard(const ReportEncoder& encoder)
        : m_encoder(encoder)
    {
    }

    bool needed(std::u16string_view field)
    {
        if (field.empty()) {
            return false;
        }
        if (isFormulaSign(field.front())) {
            return true;
        }
        if (!m_encoder) {
            return false;
        }
        // What the first character becomes, worked out once for each: a report has a field per
        // name, and names begin with few different characters.
        const std::size_t first = firstCharacterLength(field);
        const char32_t key = first == 2 ? (char32_t(field[0]) << 16 | field[1]) : field[0];
        auto [start, added] = m_starts.try_emplace(key, Start::Nothing);
        if (added) {
            start->second = startOf(m_encoder(field.substr(0, first)));
        }
        if (start->second != Start::Nothing) {
            return start->second == Start::Sign;
        }
        // The first character becomes nothing: what follows it decides, looked at in ever longer
        // stretches so that a field of many such characters still takes time in proportion.
        for (std::size_t length = first * 2;; length *= 2) {
            length = std::min(length, field.size());
            if (length < field.size() && isLowSurrogate(field[length]) && isHighSurrogate(field[length - 1])) {
                ++length;
            }
            const Start begins = startOf(m_encoder(field.substr(0, length)));
            if (begins != Start::Nothing || length == field.size()) {
                return begins == Start::Sign;
            }
        }
    }

private:
    enum class Start { Nothing, Sign, Other };

    static bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    static bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

    static std::size_t firstCharacterLength(std::u16string_view field)
    {
        return field.size() > 1 && isHighSurrogate(field[0]) && isLowSurrogate(field[1]) ? 2 : 1;
    }

    static Start startOf(const std::string& bytes)
    {
        if (bytes.empty()) {
            return Start::Nothing;
        }
        return kFormulaSigns.find(bytes.front()) != std::string_view::npos ? Start::Sign : Start::Other;
    }

    const ReportEncoder& m_encoder;
    std::unordered_map<char32_t, Start> m_starts;
};

// Appends field and its ",": quoted when it holds ",", a quote, CR or LF, and with ReportFields::Guarded
// written as "'..." in quotes when a spreadsheet would take it for a formula.
void appendField(std::u16string& line, std::u16string_view field, ReportFields fields, FormulaGuard& formulas);
// Appends value in decimal and its ",".
void appendNumber(std::u16string& line, std::int64_t value);

} // namespace tally::detail
