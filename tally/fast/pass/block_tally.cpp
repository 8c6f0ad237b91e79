#include "tally/fast/pass/block_tally.h"

#include "tally/fast/pass/block_codecs.h"
#include "tally/fast/pass/line_finder.h"
#include "tally/fast/pass/pass_workspace.h"
#include "tally/rules/donation_line.h"

#include <algorithm>

namespace tally::detail {

BlockTally::BlockTally(Kind kind, std::shared_ptr<const LegacyTable> legacy, Echoes echoes, Reading reading,
    std::size_t longLineUnits, Wanted wanted)
    : m_kind(kind)
    , m_legacy(std::move(legacy))
    , m_echoes(echoes)
    , m_searchFirst(reading == Reading::SearchFirst)
    , m_longLineUnits(std::max<std::size_t>(longLineUnits, 1))
    , m_namesOnly(wanted == Wanted::NamesOnly)
    , m_numbersCredits(wanted == Wanted::EverythingAndLines)
    , m_phrase16(kDonationPhrase)
{
    if (searchesFirst()) {
        m_sharedNames = std::make_unique<SharedNames>();
    }
    if (kind == Kind::Legacy) {
        m_phrase8 = m_legacy->phrase();
    } else if (kind == Kind::Utf8) {
        m_phrase8 = kDonationPhraseUtf8;
    }
}

BlockTally::~BlockTally() = default;

BlockResult BlockTally::tallyBlock(std::span<const std::uint8_t> block, bool skipLeadingLf, bool atEnd) const
{
    if (m_kind == Kind::Legacy) {
        if (m_legacy->swallowsSeparators()) {
            return runSwallowingPass(block, skipLeadingLf, atEnd);
        }
        return runPass<false>(LegacyCodec { m_legacy.get() }, phraseBytes(), block, skipLeadingLf, atEnd);
    }
    return runPass<false>(Utf8Codec(), phraseBytes(), block, skipLeadingLf, atEnd);
}

BlockResult BlockTally::tallyBlock(std::span<const char16_t> block, bool skipLeadingLf, bool atEnd) const
{
    return runPass<false>(Utf16Codec(), std::u16string_view(m_phrase16), block, skipLeadingLf, atEnd);
}

void BlockTally::recycle(BlockResult&& result) const
{
    // What the result holds is let go now, not when it is reused: a long line's name or item may
    // be megabytes. Room that only such a line's echo lines needed goes too.
    result.clear();
    if (result.echoes.capacity() > m_longLineUnits || result.echoesUtf8.capacity() > m_longLineUnits) {
        result = BlockResult();
        return;
    }
    // No more than the blocks that can be about at once are kept; a few at most.
    constexpr std::size_t kMostKept = 16;
    const std::lock_guard lock(m_spareMutex);
    if (m_spareResults.size() < kMostKept) {
        m_spareResults.push_back(std::move(result));
    }
}

} // namespace tally::detail
