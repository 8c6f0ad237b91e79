#pragma once

#include "tally/fast/pass/block_result.h"
#include "tally/fast/pass/raw_key_map.h"
#include "tally/table/current_name.h"
#include "tally/table/tally_table.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::detail {

// Adds the results of blocks, in file order, to the run's table and hands their echo lines on.
// One merger serves one log: its line numbers count from that log's first line, while the
// current name it starts with and leaves behind is the run's.
class BlockMerger {
public:
    using Echo = std::function<void(std::u16string_view)>;
    using Utf8Echo = std::function<void(std::string_view)>;
    // A donation credited: its line in the log (from 1), the table's row and column, the amount.
    using OnCredit = std::function<void(std::uint64_t line, std::size_t row, std::size_t column, std::int64_t amount)>;

    // utf8Echo, when not empty, takes the echo lines instead of echo: in UTF-8, several at a
    // time, each ending in "\n". onCredit, when not empty, is told of every credit of the blocks
    // that number their credits (BlockResult::creditLines), in file order.
    BlockMerger(
        TallyTable& table, CurrentName& current, const Echo& echo, const Utf8Echo& utf8Echo, OnCredit onCredit = {});

    // Throws the block's error, with its line number in the whole log, after its echo lines. The
    // block's last name may be moved out of it.
    void merge(BlockResult& block);

    // Adds the totals held back (see creditCell) to the table: called once the log's last block is
    // merged, before its rows are put in order. A run that fails before never needs them.
    void finish();

    // The empty name's row, when this merger added it for donations before any bracketed line of
    // the run: it comes before every name of the log.
    std::optional<std::size_t> carriedRow() const { return m_carriedRow; }

private:
    // The block's echo lines, each with the carried name where it waits for one.
    void handEchoesOn(const BlockResult& block);
    // The block's credits, when its names are the log's (SharedNames) or its own.
    void creditSharedNames(BlockResult& block, const SharedNames& names, const std::vector<std::size_t>& columns);
    void creditOwnNames(BlockResult& block, const std::vector<std::size_t>& columns);
    // Tells m_onCredit of the block's credits, each with its line; rowOf(name) gives a name's row.
    template <class RowOf>
    void listCredits(const BlockResult& block, const std::vector<std::size_t>& columns, RowOf&& rowOf);

    std::size_t rowOf(const std::u16string& name);
    // The row of a name the blocks number for the whole log (SharedNames).
    std::size_t sharedRow(const SharedNames& names, std::uint32_t name);
    // The column of a block's item; a long one may be moved out of the block.
    std::size_t columnOf(std::u16string& item);
    void creditCell(std::size_t row, std::size_t column, std::int64_t amount);

    TallyTable& m_table;
    CurrentName& m_current;
    const Echo& m_echo;
    const Utf8Echo& m_utf8Echo;
    OnCredit m_onCredit;
    // Every block brings its names again: spellings met before are found without folding.
    RawKeyMap m_rows;
    RawKeyMap m_columns;
    static constexpr std::size_t kNoRow = SIZE_MAX;
    std::vector<std::size_t> m_sharedRows; // by the log's number of a name; kNoRow until known
    // Totals of the cells of the first rows and columns, added to the table by finish(): a donation
    // costs an add in a small array rather than a probe of the table's hash of cells. By column and
    // row, the cell's place in m_heldCells plus one, or 0 for a cell not credited yet.
    struct HeldCell {
        std::uint32_t row;
        std::uint32_t column;
        std::int64_t total;
    };
    // The cells of at most 4,096 items by 16,384 names are held back, with room for at most 1 Mi
    // of them (4 MiB of places; a log's usual few hundred items by a few thousand names take a few
    // hundred thousand), and their totals apart: any other cell goes to the table.
    static constexpr std::size_t kHeldColumns = 1 << 12;
    static constexpr std::size_t kHeldRows = 1 << 14;
    static constexpr std::size_t kMostHeldRoom = 1 << 20;
    std::vector<std::vector<std::uint32_t>> m_heldPlaces;
    const std::vector<std::uint32_t> m_noPlaces; // those of a column not held
    std::vector<HeldCell> m_heldCells;
    std::size_t m_heldRoom = 0; // the places of m_heldPlaces, all columns together
    std::uint64_t m_lineOffset = 0;
    std::optional<std::size_t> m_carriedRow;
    std::u16string m_line;
};

} // namespace tally::detail
