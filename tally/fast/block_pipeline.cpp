/*
 * Joins a source of blocks, the tally of one block and the merge of its result, for regular files
 * and for streams. The encoding picks the unit type, char16_t for UTF-16 and bytes otherwise, and
 * tallyInOrder then takes the blocks through tally and into merger.
 */
#include "tally/fast/block_pipeline.h"

#include "tally/fast/blocks/file_ranges.h"
#include "tally/fast/blocks/ordered_workers.h"
#include "tally/fast/blocks/stream_blocks.h"

namespace tally::detail {

namespace {

// Holds merger by reference, so the function returned must not outlive it.
MergeBlock mergeInto(BlockMerger& merger)
{
    return [&merger](BlockResult& result) { merger.merge(result); };
}

} // namespace

void tallyFileRanges(const InputFile& file, std::uint64_t fileSize, std::size_t markLength, LogEncoding encoding,
    const BlockTally& tally, BlockMerger& merger, std::size_t rangeBytes, unsigned threads,
    const BlockProgress& onBlock)
{
    // Unsigned, so the mark must not be longer than the file. A UTF-16 file of 103 bytes with a
    // mark of 2 leaves 101, which makes 50 units, and progress ends at 102 of 103.
    const std::uint64_t textBytes = fileSize - markLength;
    if (isUtf16(encoding)) {
        // An odd last byte is dropped.
        FileRanges<char16_t> ranges(file, markLength, textBytes / 2, encoding == LogEncoding::Utf16LE, rangeBytes);
        ranges.watch(&onBlock, fileSize);
        tallyInOrder(ranges, tally, mergeInto(merger), threads);
    } else {
        // The true for byte order has no effect on one-byte units.
        FileRanges<std::uint8_t> ranges(file, markLength, textBytes, true, rangeBytes, tally.swallowingTable());
        ranges.watch(&onBlock, fileSize);
        tallyInOrder(ranges, tally, mergeInto(merger), threads);
    }
}

void tallyStreamBlocks(ByteSource& source, std::span<const char> head, LogEncoding encoding, const BlockTally& tally,
    BlockMerger& merger, std::size_t blockBytes, unsigned threads)
{
    if (isUtf16(encoding)) {
        StreamBlocks<char16_t> blocks(source, head, encoding, blockBytes, tally);
        tallyInOrder(blocks, tally, mergeInto(merger), threads);
    } else {
        StreamBlocks<std::uint8_t> blocks(source, head, encoding, blockBytes, tally);
        tallyInOrder(blocks, tally, mergeInto(merger), threads);
    }
}

} // namespace tally::detail
