#pragma once

#include "tally/codecs/legacy_table.h"
#include "tally/fast/pass/block_result.h"
#include "tally/rules/long_line.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tally::detail {

struct PassWorkspace;
class SharedNames;

// Tallies blocks of whole lines straight from their bytes, decoding only what the tally needs:
// names, and the text of donation lines. Works for UTF-8, UTF-16 and legacy code pages that a
// LegacyTable describes; gives exactly what decoding every line would.
class BlockTally {
public:
    enum class Kind { Utf8, Legacy, Utf16 };
    // How echo lines are wanted: in UTF-16; in UTF-8, converted here on the worker rather than by
    // the front end; or not at all, when nobody reads them.
    enum class Echoes { Utf16, Utf8, None };

    // How a block is read: every line in turn, or the donation phrase first and only the lines
    // around it. Searching first, each block lists only the names in effect at a donation or at its
    // end, not every name in the order met, which the caller finds on its own (name_order.h).
    enum class Reading { LineByLine, SearchFirst };
    // What the tally is read for: everything; everything and the line of each donation, counted
    // only then (BlockResult::creditLines); or its names alone (the order of names, see
    // name_order.h), when the long lines it reads keep no donation text.
    enum class Wanted { Everything, EverythingAndLines, NamesOnly };

    // The legacy table is needed for Kind::Legacy only. longLineUnits: lines longer than this are
    // not held but read as they stream past (long_lines.h), by those who hand the blocks out.
    BlockTally(Kind kind, std::shared_ptr<const LegacyTable> legacy, Echoes echoes = Echoes::Utf16,
        Reading reading = Reading::LineByLine, std::size_t longLineUnits = kLongLineUnits,
        Wanted wanted = Wanted::Everything);
    ~BlockTally();
    BlockTally(const BlockTally&) = delete;
    BlockTally& operator=(const BlockTally&) = delete;

    // Tallies bytes (or, for UTF-16, units in host order) holding whole lines. skipLeadingLf: the
    // block before ended in CR, so an LF at the start ends no line. atEnd: the block ends the log,
    // so its last line may have no line end. The one place the width of a unit picks the pass:
    // callers templated on the unit call tallyBlock alike.
    BlockResult tallyBlock(std::span<const std::uint8_t> block, bool skipLeadingLf, bool atEnd) const;
    BlockResult tallyBlock(std::span<const char16_t> block, bool skipLeadingLf, bool atEnd) const;

    // The legacy table where a lead byte may swallow a line end, which blocks must not be cut
    // after; nullptr for any other log.
    const LegacyTable* swallowingTable() const
    {
        return m_legacy && m_legacy->swallowsSeparators() ? m_legacy.get() : nullptr;
    }

    // Whether blocks list only some of their names (Reading::SearchFirst).
    bool searchesFirst() const { return m_searchFirst; }

    Kind kind() const { return m_kind; }
    const LegacyTable* legacyTable() const { return m_legacy.get(); }
    Echoes echoes() const { return m_echoes; }
    std::size_t longLineUnits() const { return m_longLineUnits; }
    bool namesOnly() const { return m_namesOnly; }
    bool numbersCredits() const { return m_numbersCredits; }

    // Takes back a result once merged, so that a later block's result reuses its room.
    void recycle(BlockResult&& result) const;

private:
    template <bool kSwallows, class Codec, class Unit>
    BlockResult runPass(const Codec& codec, std::basic_string_view<Unit> phrase, std::span<const Unit> block,
        bool skipLeadingLf, bool atEnd) const;

    // A legacy block where lead bytes may swallow separators. It is compiled in a file of its own:
    // beside the other scans it made the compiler inline less of them, and they ran slower.
    BlockResult runSwallowingPass(std::span<const std::uint8_t> block, bool skipLeadingLf, bool atEnd) const;

    std::basic_string_view<std::uint8_t> phraseBytes() const
    {
        return { reinterpret_cast<const std::uint8_t*>(m_phrase8.data()), m_phrase8.size() };
    }

    // Workspaces and results, kept for the workers: one each per worker and block in flight at most.
    mutable std::mutex m_spareMutex;
    mutable std::vector<std::unique_ptr<PassWorkspace>> m_spareWorkspaces;
    mutable std::vector<BlockResult> m_spareResults;

    Kind m_kind;
    std::shared_ptr<const LegacyTable> m_legacy;
    Echoes m_echoes;
    bool m_searchFirst;
    std::unique_ptr<SharedNames> m_sharedNames; // when searching first
    std::size_t m_longLineUnits;
    bool m_namesOnly;
    bool m_numbersCredits;
    std::u16string m_phrase16;
    std::string m_phrase8;
};

} // namespace tally::detail
