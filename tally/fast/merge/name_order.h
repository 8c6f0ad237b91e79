#pragma once

#include "tally/fast/blocks/blocks.h"
#include "tally/fast/pass/block_tally.h"
#include "tally/io/input_file.h"
#include "tally/rules/log_encoding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tally::detail {

// Reads a regular file from its start (after a byte-order mark of markLength bytes) and calls
// visit with the names its bracketed lines set, in the order met: each once per block of the read,
// so a name may come again. Stops when visit returns false, or where the log ends (a NUL too).
// lineByLine: a BlockTally that lists every name of a block (not one that searches first). A read
// that fails throws.
void forEachNameInOrder(const InputFile& file, std::uint64_t fileSize, std::size_t markLength, LogEncoding encoding,
    const BlockTally& lineByLine, const std::function<bool(const std::u16string&)>& visit,
    const BlockProgress& onBlock);

} // namespace tally::detail
