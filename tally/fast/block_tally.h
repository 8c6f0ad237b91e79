#pragma once

#include "tally/table/cell_totals.h"
#include "tally/error.h"
#include "tally/fast/legacy_table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tally::detail {

// Names and items of one block are numbered in the order met; kCarriedName stands for the name
// carried in from the blocks before, in effect until the block's first bracketed line.
inline constexpr std::uint32_t kCarriedName = UINT32_MAX;

// What one block of lines adds to a run. Blocks are tallied on their own and merged in file
// order, so their work does not depend on the blocks before them.
struct BlockResult {
    std::vector<std::u16string> names; // local number -> spelling, in the order met
    std::vector<std::u16string> items;
    CellTotals cells; // (name << 32 | item) -> total
    bool creditsCarriedName = false;

    // Echo lines, each ending in "\n"; those before the first bracketed line lack the carried
    // name, which only the merge knows. With UTF-8 echoes, the lines after those are in
    // echoesUtf8 instead.
    std::u16string echoes;
    std::string echoesUtf8;
    std::vector<std::uint64_t> echoLineNumbers; // block-local line number of each echo line
    std::size_t echoesWithoutName = 0;

    std::optional<std::uint32_t> lastName; // the name in effect at the end of the block
    std::uint64_t lines = 0;
    bool endedLog = false;                 // a NUL ended the log inside the block
    std::optional<Error> error;            // the run ends here; its line number is block-local
};

// Tallies blocks of whole lines straight from their bytes, decoding only what the tally needs:
// names, and the text of donation lines. Works for UTF-8, UTF-16 and legacy code pages that a
// LegacyTable describes; gives exactly what decoding every line would.
class BlockTally {
public:
    enum class Kind { Utf8, Legacy, Utf16 };

    // The legacy table is needed for Kind::Legacy only. utf8Echoes: echo lines are wanted in
    // UTF-8, converted here on the worker rather than by the front end.
    BlockTally(Kind kind, std::shared_ptr<const LegacyTable> legacy, bool utf8Echoes = false);

    // Tallies bytes (or, for UTF-16, units in host order) holding whole lines. skipLeadingLf: the
    // block before ended in CR, so an LF at the start ends no line. atEnd: the block ends the log,
    // so its last line may have no line end.
    BlockResult tallyBytes(std::span<const std::uint8_t> block, bool skipLeadingLf, bool atEnd) const;
    BlockResult tallyUnits(std::span<const char16_t> block, bool skipLeadingLf, bool atEnd) const;

private:
    Kind m_kind;
    std::shared_ptr<const LegacyTable> m_legacy;
    bool m_utf8Echoes;
    std::u16string m_phrase16;
    std::string m_phrase8;
};

} // namespace tally::detail
