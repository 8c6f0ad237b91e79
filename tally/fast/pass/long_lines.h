#pragma once

#include "tally/codecs/legacy_table.h"
#include "tally/fast/pass/block_result.h"
#include "tally/fast/pass/block_tally.h"
#include "tally/rules/long_line.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tally::detail {

// The lines that follow a block's whole lines when the first of them is too long to hold (longer
// than TallyTuning::longLineUnits): their units come piece by piece, each line is decoded as it
// streams past, and only what the rules take from it is kept (LongLine). Unit: bytes, or UTF-16
// units in host order.
template <class Unit> class LongLineDecoder {
public:
    // namesOnly: only the lines' names are wanted (LongLine).
    explicit LongLineDecoder(bool namesOnly)
        : m_line(namesOnly)
    {
    }
    virtual ~LongLineDecoder() = default;

    struct Fed {
        std::size_t taken = 0; // units taken, the line end included
        bool lineEnded = false; // the last unit taken ended a line (or the log: see endedLog())
    };

    // Takes units that follow those taken before, up to and with the first line end, starting a
    // line at the first of all. Without a line end it leaves the last unit when its character
    // depends on the unit after it: give that again, first, with the next units.
    Fed feed(std::span<const Unit> units);

    // The log ends with rest, the units left over: a last line without a line end is still a line.
    void finish(std::span<const Unit> rest);

    // What the rules take from each line read, in order. The caller may take the text out of them.
    std::vector<LineSteps>& lines() { return m_lines; }
    // A NUL ended the log.
    bool endedLog() const { return m_endedLog; }

protected:
    // Decodes units [begin, end) that end on a character, and hands their text to the line. next:
    // the unit after end, or -1 at the end of the log. Returns where it stopped: end, or one past
    // it when the last character took the unit at end as its own (a legacy lead byte that
    // swallowed a line end), or before end when held is set and the last unit waits for the next.
    virtual std::size_t decode(const Unit* units, std::size_t begin, std::size_t end, int next, bool hold) = 0;

    LongLine m_line;
    std::u16string m_text; // decoded, on its way to m_line

private:
    std::vector<LineSteps> m_lines;
    bool m_endedLog = false;
    bool m_afterReturn = false; // a CR ended the last line: an LF right after it is part of that end
    bool m_pending = false; // the line in progress has units
};

// The reader of long lines for the logs that tally tallies.
template <class Unit> std::unique_ptr<LongLineDecoder<Unit>> longLineDecoderFor(const BlockTally& tally);

// Adds the lines read to a block's result, as the block's pass would have tallied them after its
// own lines: a result that ended the log, or with an error, takes none. Their names and items are
// moved into the result, and each line's text is let go once it is added.
template <class Unit>
void appendLongLines(BlockResult& result, LongLineDecoder<Unit>& lines, BlockTally::Echoes echoes);

} // namespace tally::detail
