#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text and numbers as a workbook's cells hold them, and how wide they show: what a cell cannot hold
// as it is (a lone surrogate, text past 32,767 characters, an integer a double would round).
namespace tally::detail {

// What a cell holds at most: characters (code points, as the library counts them).
inline constexpr std::size_t kMostCellCharacters = 32'767;
// Integers beyond this may not survive as a number: a cell holds a double.
inline constexpr std::int64_t kMostExactNumber = std::int64_t(1) << 53;

// Text as a cell holds it: UTF-8 (a lone surrogate becoming U+FFFD), cut at a cell's most
// characters.
std::string cellText(std::u16string_view text);

// How wide text shows, in characters of the default font: Hangul, CJK and full-width forms take two.
double shownWidth(std::u16string_view text);

// The width of a number with its thousands' commas.
double numberWidth(std::int64_t value);

// The width of a column whose widest content shows contentWidth wide, within bounds.
double columnWidth(double contentWidth);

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

} // namespace tally::detail
