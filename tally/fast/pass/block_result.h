#pragma once

#include "tally/base/error.h"
#include "tally/fast/pass/shared_names.h"
#include "tally/table/cell_totals.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::detail {

// Names and items of one block are numbered in the order met; kCarriedName stands for the name
// carried in from the blocks before, in effect until the block's first bracketed line.
inline constexpr std::uint32_t kCarriedName = UINT32_MAX;

// What one block of lines adds to a run. Blocks are tallied on their own and merged in file
// order, so their work does not depend on the blocks before them.
struct BlockResult {
    std::vector<std::u16string> names; // local number -> spelling, in the order met
    // Set when the block's names are numbered for the whole log instead, and names is empty. Not
    // const: the long lines read after a block's own add their names to it.
    SharedNames* sharedNames = nullptr;
    std::vector<std::u16string> items;
    CellCredits cells; // (name << 32 | item), amount: one per donation
    bool creditsCarriedName = false;
    // When each donation is wanted with its line (BlockTally::Wanted::EverythingAndLines): the
    // block-local line number of each credit, in the order of cells.
    bool numbersCredits = false;
    std::vector<std::uint64_t> creditLines;

    // Echo lines, each ending in "\n"; those before the first bracketed line lack the carried
    // name, which only the merge knows. With UTF-8 echoes, the lines after those are in
    // echoesUtf8 instead.
    std::u16string echoes;
    std::string echoesUtf8;
    std::vector<std::uint64_t> echoLineNumbers; // block-local line number of each echo line
    std::size_t echoesWithoutName = 0;

    std::optional<std::uint32_t> lastName; // the name in effect at the end of the block
    std::uint64_t lines = 0;
    bool endedLog = false; // a NUL ended the log inside the block
    std::optional<Error> error; // the run ends here; its line number is block-local

    // Adds an echo line in UTF-16: name (none for a line that waits for the carried name), ">>",
    // text and "\n".
    void appendEcho(std::u16string_view name, std::u16string_view text)
    {
        echoes += name;
        echoes += u">>";
        echoes += text;
        echoes += u'\n';
    }

    // Empties the result and keeps the room of its containers, for another block.
    void clear()
    {
        names.clear();
        sharedNames = nullptr;
        items.clear();
        cells.clear();
        creditsCarriedName = false;
        numbersCredits = false;
        creditLines.clear();
        echoes.clear();
        echoesUtf8.clear();
        echoLineNumbers.clear();
        echoesWithoutName = 0;
        lastName.reset();
        lines = 0;
        endedLog = false;
        error.reset();
    }
};

} // namespace tally::detail
