/*
 * Tallies one block by choosing a codec and the donation phrase in its encoding, then running a
 * BlockPass over the units. Workspaces and results come from spare lists under one mutex, so that
 * several threads can share one const object. A workspace goes back after its pass, a result only
 * when it is handed to recycle().
 */
#include "tally/fast/block_tally.h"

#include "tally/fast/block_codecs.h"
#include "tally/fast/block_pass.h"
#include "tally/fast/pass_workspace.h"
#include "tally/rules/donation_line.h"

namespace tally::detail {

BlockTally::BlockTally(Kind kind, std::shared_ptr<const LegacyTable> legacy, Echoes echoes)
    : m_kind(kind)
    , m_legacy(std::move(legacy))
    , m_echoes(echoes)
    , m_phrase16(kDonationPhrase)
{
    // Legacy needs a table that is not null, as it is read here. For UTF-16 m_phrase8 stays empty,
    // since tallyUnits() passes m_phrase16.
    if (kind == Kind::Legacy) {
        m_phrase8 = m_legacy->phrase();
    } else if (kind == Kind::Utf8) {
        m_phrase8 = kDonationPhraseUtf8;
    }
}

BlockTally::~BlockTally() = default;

template <class Codec, class Unit>
BlockResult BlockTally::tallyWith(const Codec& codec, std::basic_string_view<Unit> phrase, std::span<const Unit> block,
    bool skipLeadingLf, bool atEnd) const
{
    std::unique_ptr<PassWorkspace> workspace;
    BlockResult result;
    {
        // Held only while spares are taken: held through the pass, it would let one block run at a
        // time.
        const std::lock_guard lock(m_spareMutex);
        if (!m_spareWorkspaces.empty()) {
            workspace = std::move(m_spareWorkspaces.back());
            m_spareWorkspaces.pop_back();
        }
        if (!m_spareResults.empty()) {
            result = std::move(m_spareResults.back());
            m_spareResults.pop_back();
        }
    }
    if (!workspace) {
        workspace = std::make_unique<PassWorkspace>();
    }
    // recycle() stores a result as it was handed over, so an earlier block's contents must go
    // before the pass.
    result.clear();
    result = BlockPass<Codec>(codec, phrase, block.data(), block.size(), m_echoes, *workspace, std::move(result))
                 .run(skipLeadingLf, atEnd);
    const std::lock_guard lock(m_spareMutex);
    m_spareWorkspaces.push_back(std::move(workspace));
    return result;
}

BlockResult BlockTally::tallyBytes(std::span<const std::uint8_t> block, bool skipLeadingLf, bool atEnd) const
{
    const std::basic_string_view<std::uint8_t> phrase(
        reinterpret_cast<const std::uint8_t*>(m_phrase8.data()), m_phrase8.size());
    if (m_kind == Kind::Legacy) {
        return tallyWith(LegacyCodec { m_legacy.get() }, phrase, block, skipLeadingLf, atEnd);
    }
    // Any kind but Legacy is read as UTF-8 here, so UTF-16 blocks must go to tallyUnits().
    return tallyWith(Utf8Codec(), phrase, block, skipLeadingLf, atEnd);
}

BlockResult BlockTally::tallyUnits(std::span<const char16_t> block, bool skipLeadingLf, bool atEnd) const
{
    return tallyWith(Utf16Codec(), std::u16string_view(m_phrase16), block, skipLeadingLf, atEnd);
}

void BlockTally::recycle(BlockResult&& result) const
{
    // No more than the blocks that can be about at once are kept; a few at most.
    constexpr std::size_t kMostKept = 16;
    const std::lock_guard lock(m_spareMutex);
    // A 17th spare is left with the caller instead of being stored.
    if (m_spareResults.size() < kMostKept) {
        m_spareResults.push_back(std::move(result));
    }
}

} // namespace tally::detail
