#include "tally/fast/block_tally.h"

#include "tally/fast/block_codecs.h"
#include "tally/fast/block_pass.h"
#include "tally/rules/donation_line.h"

namespace tally::detail {

BlockTally::BlockTally(Kind kind, std::shared_ptr<const LegacyTable> legacy, Echoes echoes)
    : m_kind(kind)
    , m_legacy(std::move(legacy))
    , m_echoes(echoes)
    , m_phrase16(kDonationPhrase)
{
    if (kind == Kind::Legacy) {
        m_phrase8 = m_legacy->phrase();
    } else if (kind == Kind::Utf8) {
        m_phrase8 = "\xEA\xB8\xB0\xEC\xA6\x9D \xED\x96\x88\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4";
    }
}

BlockResult BlockTally::tallyBytes(std::span<const std::uint8_t> block, bool skipLeadingLf, bool atEnd) const
{
    const std::basic_string_view<std::uint8_t> phrase(
        reinterpret_cast<const std::uint8_t*>(m_phrase8.data()), m_phrase8.size());
    if (m_kind == Kind::Legacy) {
        const LegacyCodec codec {m_legacy.get()};
        return BlockPass<LegacyCodec>(codec, phrase, block.data(), block.size(), m_echoes).run(skipLeadingLf, atEnd);
    }
    const Utf8Codec codec;
    return BlockPass<Utf8Codec>(codec, phrase, block.data(), block.size(), m_echoes).run(skipLeadingLf, atEnd);
}

BlockResult BlockTally::tallyUnits(std::span<const char16_t> block, bool skipLeadingLf, bool atEnd) const
{
    const Utf16Codec codec;
    return BlockPass<Utf16Codec>(codec, m_phrase16, block.data(), block.size(), m_echoes).run(skipLeadingLf, atEnd);
}

} // namespace tally::detail
