#pragma once

#include "tally/base/error.h"
#include "tally/fast/blocks/blocks.h"
#include "tally/fast/pass/block_tally.h"
#include "tally/io/byte_source.h"
#include "tally/rules/line_ends.h"
#include "tally/rules/log_encoding.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>
#include <vector>

namespace tally::detail {

// The blocks of a log that streams in (a pipe, or a source in memory): reads the log's units and
// cuts them after the last line end, so that every block holds whole lines; the start of a line
// cut off moves on to the next block. Blocks are about blockBytes long, or a line longer; a line
// longer than the tally's longLineUnits() is read as it streams past, in a block of its own that
// keeps only what the rules take from it.
template <class Unit> class StreamBlocks {
public:
    using Block = StreamBlock<Unit>;

    StreamBlocks(ByteSource& source, std::span<const char> head, LogEncoding encoding, std::size_t blockBytes,
        const BlockTally& tally)
        : m_source(source)
        , m_tally(tally)
        , m_swallowing(sizeof(Unit) == 1 ? tally.swallowingTable() : nullptr)
        , m_littleEndian(encoding == LogEncoding::Utf16LE)
        , m_blockUnits(std::max<std::size_t>(blockBytes / sizeof(Unit), 16))
        , m_raw(head.begin(), head.end())
    {
    }

    // The next block of whole lines (all that is left, at the end of the log). A read that fails
    // is thrown once the whole lines read before it have been handed out, as the plain path
    // shows those lines before it meets the failure.
    Block next()
    {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        UnitBuffer<Unit> spare;
        if (!m_spares.empty()) {
            spare = std::move(m_spares.back());
            m_spares.pop_back();
        }
        for (;;) {
            bool ended = false;
            try {
                ended = fill();
            } catch (const Error&) {
                // Had the log already ended at a NUL among the units read, the plain path would
                // have stopped reading there and never met the failure.
                ended = holdsLogEnd();
                if (!ended) {
                    // Every line the plain path would have ended, a last one ending in CR too
                    // (no NUL is among these units).
                    const Unit* units = m_current.units.get();
                    std::size_t end = m_current.size;
                    while (end > 0 && (!endsLine(units[end - 1]) || mayBeSwallowed(units, end - 1, m_swallowing))) {
                        --end;
                    }
                    if (end == 0) {
                        throw;
                    }
                    m_failure = std::current_exception();
                    return cutAt({ end, units[end - 1] == Unit('\r') }, spare);
                }
            }
            if (ended) {
                Block block = makeBlock(std::move(m_current), m_skipLeadingLf, true);
                m_current = std::move(spare);
                m_current.size = 0;
                m_searched = 0;
                return block;
            }
            // A pipe hands over a little at a time: a block is cut once it is full, as small ones
            // would each learn their names anew.
            if (m_current.size < m_blockUnits) {
                continue;
            }
            const std::size_t searchFrom = m_searched;
            m_searched = m_current.size;
            if (const auto cut = findCut(m_current.units.get(), searchFrom, m_current.size, m_swallowing)) {
                return cutAt(*cut, spare);
            }
            // No line end at all: the units read are the start of one line.
            if (m_current.size > m_tally.longLineUnits()) {
                m_spares.push_back(std::move(spare));
                return longLine();
            }
        }
    }

    // Tallies a block; runs on a worker thread.
    BlockResult tally(const BlockTally& tally, const Block& block) const
    {
        BlockResult result = tally.tallyBlock(block.units, block.skipLeadingLf, block.atEnd);
        if (block.longLines) {
            appendLongLines(result, *block.longLines, tally.echoes());
        }
        return result;
    }

    // A block is merged: its buffer can take the next one.
    // Buffers are kept for reuse: a fresh one would be fresh pages, each a fault to the system.
    void done(Block& block)
    {
        if (block.buffer.units) {
            m_spares.push_back(std::move(block.buffer));
        }
    }

private:
    // The line that m_current starts, too long to hold: read on, in m_current's room, up to its
    // line end, keeping only what the rules take from it. The units after that line end open the
    // next block.
    Block longLine()
    {
        std::shared_ptr<LongLineDecoder<Unit>> lines = longLineDecoderFor<Unit>(m_tally);
        Unit* units = m_current.units.get();
        std::size_t from = m_skipLeadingLf && units[0] == Unit('\n') ? 1 : 0;
        m_skipLeadingLf = false;
        Block block;
        for (;;) {
            const auto fed = lines->feed({ units + from, m_current.size - from });
            const std::size_t taken = from + fed.taken;
            // After a CR, an LF that opens the next block belongs to it.
            m_skipLeadingLf = fed.lineEnded && units[taken - 1] == Unit('\r');
            std::copy(units + taken, units + m_current.size, units);
            m_current.size -= taken;
            if (fed.lineEnded) {
                break;
            }
            from = 0;
            // A read that fails ends the run: the line it cut short is no line.
            if (fill()) {
                lines->finish({ units, m_current.size });
                m_current.size = 0;
                block.atEnd = true;
                break;
            }
            units = m_current.units.get();
        }
        m_searched = 0;
        block.atEnd |= lines->endedLog();
        block.longLines = std::move(lines);
        return block;
    }

    // The units before the cut as a block; those after it open the next one, in spare.
    Block cutAt(std::pair<std::size_t, bool> cut, UnitBuffer<Unit>& spare)
    {
        m_searched = 0;
        spare.size = 0;
        spare.reserveMore(m_blockUnits + (m_current.size - cut.first));
        std::copy(m_current.units.get() + cut.first, m_current.units.get() + m_current.size, spare.units.get());
        spare.size = m_current.size - cut.first;
        m_current.size = cut.first;
        Block block = makeBlock(std::move(m_current), m_skipLeadingLf, false);
        m_skipLeadingLf = cut.second;
        m_current = std::move(spare);
        return block;
    }

    bool holdsLogEnd() const
    {
        const Unit* units = m_current.units.get();
        return units != nullptr && std::find(units, units + m_current.size, Unit(0)) != units + m_current.size;
    }

    static Block makeBlock(UnitBuffer<Unit> buffer, bool skipLeadingLf, bool atEnd)
    {
        Block block;
        block.units = { buffer.units.get(), buffer.size };
        block.skipLeadingLf = skipLeadingLf;
        block.atEnd = atEnd;
        block.buffer = std::move(buffer);
        return block;
    }

    // Reads one chunk; true at the end of the log.
    bool fill()
    {
        if constexpr (sizeof(Unit) == 1) {
            if (!m_raw.empty()) {
                m_current.reserveMore(m_raw.size());
                std::memcpy(m_current.units.get() + m_current.size, m_raw.data(), m_raw.size());
                m_current.size += m_raw.size();
                m_raw.clear();
                return false;
            }
            // Bytes go straight where they are tallied, up to a full block.
            const std::size_t want = m_current.size < m_blockUnits ? m_blockUnits - m_current.size : m_blockUnits;
            m_current.reserveMore(want);
            const std::size_t got
                = m_source.read({ reinterpret_cast<char*>(m_current.units.get() + m_current.size), want });
            m_current.size += got;
            return got == 0;
        } else {
            if (m_raw.empty()) {
                m_raw.resize(m_blockUnits * sizeof(Unit));
                m_raw.resize(m_source.read(m_raw));
            }
            if (m_raw.empty()) {
                return true; // an odd last byte is dropped
            }
            // UTF-16: pairs of bytes in the log's byte order; an odd byte waits for its partner.
            if (m_hasOddByte) {
                m_raw.insert(m_raw.begin(), m_oddByte);
                m_hasOddByte = false;
            }
            if (m_raw.size() % 2 != 0) {
                m_hasOddByte = true;
                m_oddByte = m_raw.back();
                m_raw.pop_back();
            }
            const std::size_t count = m_raw.size() / 2;
            m_current.reserveMore(count);
            Unit* out = m_current.units.get() + m_current.size;
            for (std::size_t k = 0; k < count; ++k) {
                out[k] = utf16Unit(static_cast<std::uint8_t>(m_raw[2 * k]), static_cast<std::uint8_t>(m_raw[2 * k + 1]),
                    m_littleEndian);
            }
            m_current.size += count;
            m_raw.clear();
            return false;
        }
    }

    ByteSource& m_source;
    const BlockTally& m_tally;
    const LegacyTable* m_swallowing;
    bool m_littleEndian;
    std::size_t m_blockUnits;
    std::vector<char> m_raw;
    bool m_hasOddByte = false;
    char m_oddByte = 0;
    UnitBuffer<Unit> m_current;
    std::size_t m_searched = 0; // m_current holds no line end before this
    std::vector<UnitBuffer<Unit>> m_spares;
    bool m_skipLeadingLf = false;
    std::exception_ptr m_failure; // a read that failed, thrown once the lines before it are out
};

} // namespace tally::detail
