#include "tally/fast/merge/block_merger.h"

#include "tally/base/text.h"

#include <algorithm>
#include <vector>

namespace tally::detail {

BlockMerger::BlockMerger(
    TallyTable& table, CurrentName& current, const Echo& echo, const Utf8Echo& utf8Echo, OnCredit onCredit)
    : m_table(table)
    , m_current(current)
    , m_echo(echo)
    , m_utf8Echo(utf8Echo)
    , m_onCredit(std::move(onCredit))
{
}

void BlockMerger::merge(BlockResult& block)
{
    handEchoesOn(block);
    if (block.error) {
        Error error = *block.error;
        // A read that failed has no line of its own.
        if (block.error->line()) {
            error.setLine(m_lineOffset + *block.error->line());
        }
        throw error;
    }

    // Donations before the first bracketed line belong to the empty name, whose row comes before
    // the names of this block.
    if (block.creditsCarriedName && !m_current.row) {
        m_current.row = m_table.findOrAddName(u"");
        m_carriedRow = m_current.row;
    }
    std::vector<std::size_t> columns(block.items.size());
    for (std::size_t k = 0; k < columns.size(); ++k) {
        columns[k] = columnOf(block.items[k]);
    }
    if (const SharedNames* names = block.sharedNames) {
        creditSharedNames(block, *names, columns);
    } else {
        creditOwnNames(block, columns);
    }
    m_lineOffset += block.lines;
}

void BlockMerger::handEchoesOn(const BlockResult& block)
{
    // With UTF-8 echoes, only the lines that wait for the carried name are still in UTF-16.
    const std::size_t utf16Lines = m_utf8Echo ? block.echoesWithoutName : block.echoLineNumbers.size();
    std::size_t begin = 0;
    for (std::size_t k = 0; k < utf16Lines; ++k) {
        const std::size_t end = block.echoes.find(u'\n', begin);
        std::u16string_view line(block.echoes.data() + begin, end - begin);
        if (k < block.echoesWithoutName) {
            m_line = m_current.name;
            m_line += line;
            line = m_line;
        }
        try {
            if (m_utf8Echo) {
                std::string utf8 = toUtf8(line);
                utf8 += '\n';
                m_utf8Echo(utf8);
            } else {
                m_echo(line);
            }
        } catch (Error& error) {
            error.setLine(m_lineOffset + block.echoLineNumbers[k]);
            throw;
        }
        begin = end + 1;
    }
    if (!block.echoesUtf8.empty()) {
        m_utf8Echo(block.echoesUtf8);
    }
}

template <class RowOf>
void BlockMerger::listCredits(const BlockResult& block, const std::vector<std::size_t>& columns, RowOf&& rowOf)
{
    std::size_t k = 0;
    block.cells.forEach([&](std::uint64_t key, std::int64_t amount) {
        m_onCredit(m_lineOffset + block.creditLines[k++], rowOf(static_cast<std::uint32_t>(key >> 32)),
            columns[key & 0xFFFFFFFFu], amount);
    });
}

void BlockMerger::creditSharedNames(
    BlockResult& block, const SharedNames& names, const std::vector<std::size_t>& columns)
{
    const auto rowOf = [&](std::uint32_t name) {
        return name == kCarriedName                                      ? *m_current.row
            : name < m_sharedRows.size() && m_sharedRows[name] != kNoRow ? m_sharedRows[name]
                                                                         : sharedRow(names, name);
    };
    if (m_onCredit && block.numbersCredits) {
        listCredits(block, columns, rowOf);
    }
    // The held places of each of the block's items, found once: the columns' lists of places stay
    // where they are while the block is credited, as every column of the block has one already.
    const std::size_t heldColumns
        = std::min(kHeldColumns, columns.empty() ? 0 : *std::max_element(columns.begin(), columns.end()) + 1);
    if (m_heldPlaces.size() < heldColumns) {
        m_heldPlaces.resize(heldColumns);
    }
    std::vector<const std::vector<std::uint32_t>*> places(columns.size(), &m_noPlaces);
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (columns[k] < heldColumns) {
            places[k] = &m_heldPlaces[columns[k]];
        }
    }
    // A donation per credit: rows and totals known already are taken here, without a call.
    block.cells.forEach([&](std::uint64_t key, std::int64_t total) {
        const std::size_t row = rowOf(static_cast<std::uint32_t>(key >> 32));
        const std::vector<std::uint32_t>& held = *places[key & 0xFFFFFFFFu];
        if (row < held.size() && held[row] != 0) {
            m_heldCells[held[row] - 1].total += total;
        } else {
            creditCell(row, columns[key & 0xFFFFFFFFu], total);
        }
    });
    if (block.lastName) {
        m_current.row = sharedRow(names, *block.lastName);
        m_current.name = names.spelling(*block.lastName);
    }
}

void BlockMerger::creditOwnNames(BlockResult& block, const std::vector<std::size_t>& columns)
{
    std::vector<std::size_t> rows(block.names.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        rows[k] = rowOf(block.names[k]);
    }
    if (m_onCredit && block.numbersCredits) {
        listCredits(
            block, columns, [&](std::uint32_t name) { return name == kCarriedName ? *m_current.row : rows[name]; });
    }
    block.cells.forEach([&](std::uint64_t key, std::int64_t total) {
        const auto name = static_cast<std::uint32_t>(key >> 32);
        const std::size_t row = name == kCarriedName ? *m_current.row : rows[name];
        creditCell(row, columns[key & 0xFFFFFFFFu], total);
    });
    if (block.lastName) {
        m_current.row = rows[*block.lastName];
        // Moved, not copied: a long line's name may be megabytes long.
        m_current.name = std::move(block.names[*block.lastName]);
    }
}

namespace {

// Longer names and items (a long line's, see LongLine) are not remembered: each would be one more
// copy of text that may be megabytes long, to spare a lookup that takes time in proportion anyway.
constexpr std::size_t kLongestCachedBytes = 4096;

// The index that findOrAdd gives text, remembered by its exact spelling in cache.
template <class FindOrAdd> std::size_t cachedIndex(RawKeyMap& cache, const std::u16string& text, FindOrAdd&& findOrAdd)
{
    const auto* key = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t length = text.size() * sizeof(char16_t);
    if (length > kLongestCachedBytes) {
        return findOrAdd(text);
    }
    if (const std::optional<std::uint32_t> index = cache.find(key, length)) {
        return *index;
    }
    const std::size_t index = findOrAdd(text);
    cache.findOrAdd(key, length, static_cast<std::uint32_t>(index));
    return index;
}

} // namespace

std::size_t BlockMerger::rowOf(const std::u16string& name)
{
    return cachedIndex(m_rows, name, [this](const std::u16string& text) { return m_table.findOrAddName(text); });
}

void BlockMerger::creditCell(std::size_t row, std::size_t column, std::int64_t amount)
{
    if (column >= kHeldColumns || row >= kHeldRows) {
        m_table.credit(row, column, amount);
        return;
    }
    if (m_heldPlaces.size() <= column) {
        m_heldPlaces.resize(column + 1);
    }
    std::vector<std::uint32_t>& places = m_heldPlaces[column];
    if (places.size() <= row) {
        const std::size_t size = std::max<std::size_t>(row + 1, std::min(2 * places.size(), kHeldRows));
        if (m_heldRoom + size - places.size() > kMostHeldRoom) {
            m_table.credit(row, column, amount);
            return;
        }
        m_heldRoom += size - places.size();
        places.resize(size, 0);
    }
    if (places[row] == 0) {
        m_heldCells.push_back({ static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), 0 });
        places[row] = static_cast<std::uint32_t>(m_heldCells.size());
    }
    m_heldCells[places[row] - 1].total += amount;
}

void BlockMerger::finish()
{
    // A cell whose donations add up to 0 reads as one never credited, in the report as in the
    // row's total.
    for (const HeldCell& cell : m_heldCells) {
        if (cell.total != 0) {
            m_table.credit(cell.row, cell.column, cell.total);
        }
    }
    m_heldCells.clear();
    m_heldPlaces.clear();
    m_heldRoom = 0;
}

std::size_t BlockMerger::sharedRow(const SharedNames& names, std::uint32_t name)
{
    if (m_sharedRows.size() <= name) {
        m_sharedRows.resize(name + 1, kNoRow);
    }
    if (m_sharedRows[name] == kNoRow) {
        m_sharedRows[name] = rowOf(names.spelling(name));
    }
    return m_sharedRows[name];
}

std::size_t BlockMerger::columnOf(std::u16string& item)
{
    if (item.size() * sizeof(char16_t) > kLongestCachedBytes) {
        // A long item goes to the table as it is, not copied: the block is done with it.
        return m_table.findOrTakeItem(std::move(item));
    }
    return cachedIndex(m_columns, item, [this](const std::u16string& text) { return m_table.findOrAddItem(text); });
}

} // namespace tally::detail
