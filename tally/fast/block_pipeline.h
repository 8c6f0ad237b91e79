#pragma once

#include "tally/fast/block_tally.h"
#include "tally/fast/raw_key_map.h"
#include "tally/io/byte_source.h"
#include "tally/io/input_file.h"
#include "tally/table/tally_table.h"
#include "tally/plain/text_decoder.h"

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tally::detail {

// Bytes per block of the fast path when a log streams in: few merges, little memory.
inline constexpr std::size_t kFastBlockSize = 2 << 20;

// Bytes per range of a regular file, at most. Each block learns the names it meets anew, so
// ranges are larger: read in place, they take no buffer.
inline constexpr std::size_t kFastRangeSize = 6 << 20;

// Adds the results of blocks, in file order, to the run's table and hands their echo lines on.
class BlockMerger {
public:
    using Echo = std::function<void(std::u16string_view)>;
    using Utf8Echo = std::function<void(std::string_view)>;

    // utf8Echo, when not empty, takes the echo lines instead of echo: in UTF-8, several at a
    // time, each ending in "\n".
    BlockMerger(TallyTable& table, const Echo& echo, const Utf8Echo& utf8Echo);

    // Throws the block's error, with its line number in the whole log, after its echo lines.
    void merge(const BlockResult& block);

private:
    std::size_t rowOf(const std::u16string& name);
    std::size_t columnOf(const std::u16string& item);

    TallyTable& m_table;
    const Echo& m_echo;
    const Utf8Echo& m_utf8Echo;
    // Every block brings its names again: spellings met before are found without folding.
    RawKeyMap m_rows;
    RawKeyMap m_columns;
    std::optional<std::size_t> m_currentRow;
    std::u16string m_currentName;
    std::uint64_t m_lineOffset = 0;
    std::u16string m_line;
};

// Threads that tally blocks: one per core, a few at most.
unsigned defaultTallyThreads();

// Tallies a regular file whose text (after a byte-order mark of markLength bytes) is not empty,
// its ranges read and tallied by the workers themselves. Throws the first error, after the echo
// lines before it. mapFile: read the ranges in place where the file can be mapped.
void tallyFileRanges(const InputFile& file, std::uint64_t fileSize, std::size_t markLength, LogEncoding encoding,
    const BlockTally& tally, BlockMerger& merger, std::size_t blockSize, unsigned threads, bool mapFile);

// Tallies the rest of a log block by block, on threads threads when more than one. head: the
// bytes read so far, after the byte-order mark. Returns when the log ends; throws the first error,
// after the echo lines before it.
void tallyBlocks(ByteSource& source, std::span<const char> head, LogEncoding encoding, const BlockTally& tally,
    BlockMerger& merger, std::size_t blockSize, unsigned threads);

} // namespace tally::detail
