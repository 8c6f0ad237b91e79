#include "tally/fast/pass/block_codecs.h"
#include "tally/fast/pass/block_pass.h"
#include "tally/fast/pass/block_tally.h"

namespace tally::detail {

BlockResult BlockTally::tallySwallowing(std::span<const std::uint8_t> block, bool skipLeadingLf, bool atEnd) const
{
    return tallyWith<true>(LegacyCodec { m_legacy.get() }, phraseBytes(), block, skipLeadingLf, atEnd);
}

} // namespace tally::detail
