#pragma once

#include "tally/fast/blocks/blocks.h"
#include "tally/fast/merge/block_merger.h"
#include "tally/fast/pass/block_tally.h"
#include "tally/io/byte_source.h"
#include "tally/io/input_file.h"
#include "tally/platform/files.h"
#include "tally/rules/log_encoding.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tally::detail {

// The fast path: a log is cut into blocks of whole lines, which worker threads tally on their own
// (BlockTally) and the calling thread merges in file order (BlockMerger). A regular file is cut
// into ranges that each worker reads itself (FileRanges); anything else streams in and is cut as
// it comes (StreamBlocks). OrderedWorkers runs the workers.

// Bytes per block when a log streams in: few merges, little memory.
inline constexpr std::size_t kStreamBlockBytes = 2 << 20;

// Bytes per range of a regular file read line by line, at most. Each block learns the names it
// meets anew, so these ranges are larger than a search's; read into a buffer that stays in the
// cache, 1 MiB did better than 256 KiB, and than the file mapped in 6 MiB ranges (100 MB chat
// log, one thread: 0.17 CPU-s read, 0.19 mapped; two threads 0.13 s against 0.14 s).
inline constexpr std::size_t kRangeBytes = 1 << 20;

// Bytes per range of a regular file when the blocks search for the phrase first. A search touches
// each byte about once, and small ranges keep each block's totals in the cache (chat log, one
// thread: 0.16 CPU-s read in 256 KiB ranges, 0.19 mapped in 6 MiB ones). Each range is one read,
// whose size suits the platform (platform::searchReadBytes()).
inline const std::size_t kSearchRangeBytes = platform::searchReadBytes();

// Tallies a regular file whose text (after a byte-order mark of markLength bytes) is not empty,
// in ranges of at most rangeBytes that the workers read and tally themselves. Throws the first error, after the echo
// lines before it. onBlock, when
// set, is told after each merged range how many bytes of the file are done, and may throw to stop.
void tallyFileRanges(const InputFile& file, std::uint64_t fileSize, std::size_t markLength, LogEncoding encoding,
    const BlockTally& tally, BlockMerger& merger, std::size_t rangeBytes, unsigned threads,
    const BlockProgress& onBlock = {});

// Tallies the rest of a log in blocks of about blockBytes, on threads threads when more than one. head: the
// bytes read so far, after the byte-order mark. Returns when the log ends; throws the first error,
// after the echo lines before it.
void tallyStreamBlocks(ByteSource& source, std::span<const char> head, LogEncoding encoding, const BlockTally& tally,
    BlockMerger& merger, std::size_t blockBytes, unsigned threads);

} // namespace tally::detail
