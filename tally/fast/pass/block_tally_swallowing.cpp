/*
 * Reads legacy blocks with kSwallows set, once tallyBlock has found that the table swallows
 * separators.
 */
#include "tally/fast/pass/block_codecs.h"
#include "tally/fast/pass/line_finder.h"
#include "tally/fast/pass/block_tally.h"

namespace tally::detail {

BlockResult BlockTally::runSwallowingPass(std::span<const std::uint8_t> block, bool skipLeadingLf, bool atEnd) const
{
    // The codec gets a bare pointer; m_legacy keeps the table alive throughout the pass.
    return runPass<true>(LegacyCodec { m_legacy.get() }, phraseBytes(), block, skipLeadingLf, atEnd);
}

} // namespace tally::detail
