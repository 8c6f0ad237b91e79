#pragma once

// The line finder: where the lines of a block that are more than plain chat are, found from the
// scanner's marks 64 units at a time, in one of two ways, each in a file of its own.
// phrase_search_pass.h looks for the donation phrase first (a regular file), line_by_line_pass.h
// goes through every line (a stream, and the order of names). Both hand the lines they find to the
// byte-rules reader (byte_rules_reader.h), which reads the rules from their bytes and hands what a
// donation becomes (its credit, echo line, the numbers of its name and item) to the block's sink
// (block_sink.h). The finder keeps the block's count of lines, and numbers a line only when asked.

#include "tally/base/text.h"
#include "tally/fast/pass/block_result.h"
#include "tally/fast/pass/block_sink.h"
#include "tally/fast/pass/block_tally.h"
#include "tally/fast/pass/byte_rules_reader.h"
#include "tally/fast/pass/pass_workspace.h"
#include "tally/fast/scan/phrase_masks.h"
#include "tally/fast/scan/search_run.h"
#include "tally/fast/scan/swallowed_separators.h"
#include "tally/fast/scan/window_masks.h"
#include "tally/rules/donation_line.h"
#include "tally/rules/line_ends.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::detail {

// The lines of one block: the line state machine over the scanner's events.
template <class Codec> class LineFinder {
public:
    using Unit = typename Codec::Unit;
    static constexpr std::size_t npos = SIZE_MAX;

    using Echoes = BlockTally::Echoes;

    LineFinder(const Codec& codec, std::basic_string_view<Unit> phrase, const Unit* data, std::size_t size,
        Echoes echoes, BlockTally::Wanted wanted, PassWorkspace& workspace, BlockResult&& result)
        : m_codec(codec)
        , m_phrase(phrase)
        , m_data(data)
        , m_size(size)
        , m_sink(codec, data, size, echoes, wanted, workspace, std::move(result))
        , m_rules(codec, data, size, m_sink, *this, workspace)
    {
    }
    LineFinder(const LineFinder&) = delete;
    LineFinder& operator=(const LineFinder&) = delete;

    // kSwallows: the codec's table lets a lead byte swallow a separator (see scanLines).
    // searchFirst: the block's names need not all be listed, only those of the lines that set the
    // name in effect at a donation or at the block's end (see searchLines).
    template <bool kSwallows> BlockResult run(bool skipLeadingLf, bool atEnd, bool searchFirst)
    {
        static_assert(!kSwallows || Codec::kAmbiguous);
        if constexpr (kSwallows) {
            m_swallowing = m_codec.table;
        }
        if (searchFirst) {
            searchLines<kSwallows>(skipLeadingLf, atEnd);
        } else {
            scanLines<kSwallows>(skipLeadingLf, atEnd);
        }
        return m_sink.take();
    }

    // The number of a line, for the reader: number itself, or, for 0, that of the line the search
    // stands on (SearchState::numberAt), its line ends counted from where the last count stopped.
    std::uint64_t lineNumber(std::uint64_t number);

private:
    using LineEvents = detail::LineEvents;

    // The line-by-line pass (line_by_line_pass.h). kSwallows: a lead byte may swallow a separator
    // after it. Such a line is decoded whole, and a swallowed line end ends no line.
    template <bool kSwallows> void scanLines(bool skipLeadingLf, bool atEnd);
    // Where lead bytes may swallow a separator: what they swallow in the window at base.
    struct WindowSwallows {
        std::optional<SwallowedSeparators> separators;
        std::size_t base = npos;
        std::uint64_t bits = 0;
    };
    [[gnu::always_inline]] bool swallowsNothing(std::size_t lineStart, WindowSwallows& swallows);
    [[gnu::always_inline]] void followOn(WindowMasks<Unit>& window, std::size_t scanFrom, WindowSwallows& swallows);
    [[gnu::always_inline]] bool lineEndAt(std::size_t p, std::size_t& lineStart, LineEvents& line);
    [[gnu::always_inline]] std::size_t wholeLines(const WindowMasks<Unit>& window, std::size_t lineStart);
    [[gnu::always_inline]] bool knownNameLine(
        const WindowMasks<Unit>& window, std::size_t lineStart, std::uint64_t range);
    void noteMarks(LineEvents& line, std::size_t lineStart, std::size_t base, std::uint64_t opens, std::uint64_t closes,
        std::uint64_t phraseStarts);
    bool finishLine(const LineEvents& line, std::size_t begin, std::size_t end, int next);
    [[gnu::noinline]] bool finishOtherLine(const LineEvents& line, std::size_t begin, std::size_t end, int next);

    // A legacy lead byte right before p may have taken the unit at p as its second byte.
    bool mayBeSwallowed(std::size_t lineStart, std::size_t p) const
    {
        return Codec::kAmbiguous && p > lineStart && m_codec.isLead(m_data[p - 1]);
    }

    std::size_t find(std::size_t begin, std::size_t end, Unit u) const { return findUnit(m_data, begin, end, u); }

    // The pass that looks for the phrase first (phrase_search_pass.h). kSwallows: as for scanLines.
    template <bool kSwallows> void searchLines(bool skipLeadingLf, bool atEnd);
    // The search's state for a block whose first line starts at start, and the units it looks for.
    template <bool kSwallows> PhraseUnits<Unit> startSearch(std::size_t start, bool atEnd);
    void endSearch(std::size_t textEnd, std::size_t lastLineStart, std::uint64_t lineEnds);
    // The line ends (and a NUL) of the window holding a phrase and of the one before it.
    struct WindowStops {
        std::size_t base;
        std::uint64_t stops;
        std::uint64_t stopsBefore;
        std::uint64_t stopsAfter = 0; // those of the window after, where known: 0 otherwise
    };
    template <bool kSwallows> bool searchHit(std::size_t p, const WindowStops& window);
    // What the search carries from window to window.
    struct SearchWindows {
        PhraseUnits<Unit> units;
        SwallowedSeparators* separators; // where lead bytes may swallow a line end
        bool leadsMarked; // the masks mark the lead bytes
        std::size_t textEnd; // the block's end, or where a NUL ends the log, and the text, before it
        LineEndCount count {};
        std::uint64_t stopsBefore = 0; // the line ends of the window before
    };
    template <bool kSwallows> bool runHits(const SearchRun& run, std::size_t base, std::uint64_t stopsBefore);
    template <bool kSwallows> bool searchWindow(std::size_t base, bool full, SearchWindows& windows);
    LineEvents bracketEvents(std::size_t begin, std::size_t end) const;
    LineEvents markedEvents(std::size_t begin, std::uint64_t opens, std::uint64_t closes) const;
    void nameBefore(std::size_t pos);
    std::size_t lineBegin(std::size_t p) const;
    std::size_t lineEnd(std::size_t p) const;
    std::size_t findLast(std::size_t begin, std::size_t end, Unit u) const;
    std::size_t findPhrase(std::size_t begin, std::size_t end) const;
    bool swallowedAt(std::size_t p) const;
    bool swallowedWithin(std::size_t begin, std::size_t end) const;
    bool swallowedAmong(std::size_t begin, const LineMarks& marks, std::uint64_t range) const;

    // Where the search of a block stands.
    struct SearchState {
        std::size_t blockStart = 0; // the first unit of the block's first line
        std::size_t skipUntil = 0; // a phrase before this lies on a line already handled
        std::size_t nameFloor = 0; // a line that sets the name is looked for from here on
        std::size_t countedTo = 0; // line ends are counted up to here (a line start)
        std::uint64_t countedLines = 0;
        std::size_t numberAt = 0; // the start of the line whose number is wanted
        bool atEnd = false;
        Kernel kernel = Kernel::Plain;
        LeadRange leads {}; // where lead bytes may swallow a separator
        bool leadsMarked = false; // they are one range, which the masks mark
    };
    SearchState m_search;

    const Codec& m_codec;
    std::basic_string_view<Unit> m_phrase;
    const Unit* m_data;
    std::size_t m_size;
    BlockSink<Codec> m_sink;
    ByteRulesReader<Codec, LineFinder> m_rules;
    // The table when its lead bytes may swallow a separator after them; nullptr otherwise.
    const LegacyTable* m_swallowing = nullptr;
};

} // namespace tally::detail

#include "tally/fast/pass/line_by_line_pass.h"
#include "tally/fast/pass/phrase_search_pass.h"
#include "tally/fast/pass/search_names.h"

namespace tally::detail {

// Tallies a block with a workspace and a result kept from earlier blocks, which it leaves for later
// ones. Defined here for the files that tally blocks: block_tally.cpp and
// block_tally_swallowing.cpp.
template <bool kSwallows, class Codec, class Unit>
BlockResult BlockTally::runPass(const Codec& codec, std::basic_string_view<Unit> phrase, std::span<const Unit> block,
    bool skipLeadingLf, bool atEnd) const
{
    std::unique_ptr<PassWorkspace> workspace;
    BlockResult result;
    {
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
        workspace->sharedNames = m_sharedNames.get();
    }
    result.clear();
    const Wanted wanted = m_numbersCredits ? Wanted::EverythingAndLines : Wanted::Everything;
    result
        = LineFinder<Codec>(codec, phrase, block.data(), block.size(), m_echoes, wanted, *workspace, std::move(result))
              .template run<kSwallows>(skipLeadingLf, atEnd, m_searchFirst);
    const std::lock_guard lock(m_spareMutex);
    m_spareWorkspaces.push_back(std::move(workspace));
    return result;
}

} // namespace tally::detail
