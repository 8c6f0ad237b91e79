#pragma once

#include "tally/fast/blocks/blocks.h"
#include "tally/fast/pass/block_tally.h"
#include "tally/io/input_file.h"
#include "tally/rules/line_ends.h"
#include "tally/rules/log_encoding.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tally::detail {

// The blocks of a regular file, as ranges of at most rangeBytes: the calling thread only hands
// out ranges (and merges); each worker reads its own range, at the same time as the others, and
// tallies the lines that start in it, reading on past the range's end to finish the last of them.
// swallowing: the table of a legacy log where a lead byte may swallow a line end; ranges are then
// cut only at line ends that surely end a line.
template <class Unit> class FileRanges {
public:
    // The units [begin, end) of the text whose lines a worker reads and tallies.
    struct Block {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        bool atEnd = false; // the last range of the log
    };

    FileRanges(const InputFile& file, std::uint64_t textStart, std::uint64_t units, bool littleEndian,
        std::size_t rangeBytes, const LegacyTable* swallowing = nullptr)
        : m_file(file)
        , m_swallowing(sizeof(Unit) == 1 ? swallowing : nullptr)
        , m_textStart(textStart)
        , m_units(units)
        , m_littleEndian(littleEndian)
        , m_rangeSize(std::max<std::size_t>(rangeBytes / sizeof(Unit), 16))
    {
    }

    Block next()
    {
        Block block;
        // Ranges shrink towards the end of the log, so that the workers finish at about the same
        // time; smaller ones all through would cost more, as each block learns its names anew.
        const std::uint64_t left = m_units - m_next;
        const std::uint64_t size
            = std::clamp<std::uint64_t>(left / 4, std::max<std::size_t>(m_rangeSize / 8, 16), m_rangeSize);
        block.begin = m_next;
        block.end = std::min(m_next + size, m_units);
        block.atEnd = block.end == m_units;
        m_next = block.end;
        return block;
    }

    // Has onBlock told, after each merged range, how many bytes of the file (of fileBytes) are done.
    void watch(const BlockProgress* onBlock, std::uint64_t fileBytes)
    {
        m_onBlock = onBlock != nullptr && *onBlock ? onBlock : nullptr;
        m_fileBytes = fileBytes;
    }

    void done(Block& block)
    {
        if (m_onBlock != nullptr) {
            (*m_onBlock)(m_textStart + block.end * sizeof(Unit), m_fileBytes);
        }
    }

    BlockResult tally(const BlockTally& tally, const Block& block) const
    {
        const std::uint64_t begin = block.begin;
        const std::uint64_t end = block.end;
        // One unit before the range tells whether a line starts at its first unit, and a few more
        // whether a lead byte swallows a line end there.
        const std::uint64_t lookBack = m_swallowing ? kLookBack + 1 : 1;
        const std::uint64_t from = begin < lookBack ? 0 : begin - lookBack;
        return tallyRead(tally, begin, end, from);
    }

private:
    // Units before a line end that tell whether a lead byte swallows it. A line end after more lead
    // bytes than that is never a cut.
    static constexpr std::uint64_t kLookBack = 64;
    // Units read past a range's end with the range, to finish its last line.
    static constexpr std::uint64_t kFirstReadOnUnits = 1024;

    // Whether ranges may be cut after the line end at q, given units from unit from of the text
    // on. Judged from the units of the kLookBack before q alone, so that the ranges on either side
    // of a cut agree on it.
    bool isCut(const Unit* units, std::uint64_t from, std::uint64_t q) const
    {
        if constexpr (sizeof(Unit) == 1) {
            if (m_swallowing && (units[q - from] == '\n' || units[q - from] == '\r')) {
                const std::uint64_t first = q > kLookBack ? q - kLookBack : 0;
                return !m_swallowing->lineEndMayBeSwallowed(
                    units, static_cast<std::size_t>(q - from), static_cast<std::size_t>(first - from), first == 0);
            }
        }
        return true;
    }

    // Where the first line starting in the range begins: after the first line end from the unit
    // before it on. end when none starts there. units: the text from unit from on.
    std::uint64_t firstLineStart(const Unit* units, std::uint64_t from, std::uint64_t begin, std::uint64_t end) const
    {
        if (begin == 0) {
            return 0;
        }
        const auto at = [&](std::uint64_t p) { return units[p - from]; };
        for (std::uint64_t q = begin - 1; q + 1 < end; ++q) {
            if ((at(q) == '\n' || at(q) == '\r') && isCut(units, from, q)) {
                return at(q) == '\r' && at(q + 1) == '\n' ? q + 2 : q + 1;
            }
        }
        return end;
    }

    // Tallies units, whole lines that end at unit spanEnd of the text.
    BlockResult tallySpan(const BlockTally& tally, std::span<const Unit> units, std::uint64_t spanEnd) const
    {
        return tally.tallyBlock(units, false, spanEnd == m_units);
    }

    // Tallies the range from a copy read into the worker's buffer.
    BlockResult tallyRead(const BlockTally& tally, std::uint64_t begin, std::uint64_t end, std::uint64_t from) const
    {
        try {
            return tallyReadWhole(tally, begin, end, from);
        } catch (const Error& failure) {
            return tallyReadShort(tally, begin, end, from, failure);
        }
    }

    // A file that became shorter than it was when the run began: the lines of the range that end
    // before its new end count, then the read fails, as the plain path reads it. Where the log
    // ends at a NUL before that, it ends there without the failure.
    BlockResult tallyReadShort(
        const BlockTally& tally, std::uint64_t begin, std::uint64_t end, std::uint64_t from, const Error& failure) const
    {
        const std::optional<std::uint64_t> size = m_file.currentSize();
        std::uint64_t there = 0;
        if (size && *size > m_textStart) {
            there = std::min<std::uint64_t>((*size - m_textStart) / sizeof(Unit), m_units);
        }
        BlockResult result;
        if (there <= begin) {
            result.error = failure;
            return result;
        }
        const SpareBuffer spare(*this);
        UnitBuffer<Unit>& buffer = *spare.buffer;
        buffer.size = 0;
        try {
            read(buffer, from, there);
        } catch (const Error&) {
            result.error = failure; // shorter still
            return result;
        }
        const Unit* units = buffer.units.get();
        const auto at = [&](std::uint64_t p) { return units[p - from]; };
        const std::uint64_t start = firstLineStart(units, from, begin, std::min(end, there));
        if (start >= std::min(end, there)) {
            result.error = failure;
            return result;
        }
        const std::span<const Unit> rest(units + (start - from), there - start);
        if (std::find(rest.begin(), rest.end(), Unit(0)) != rest.end()) {
            return tallySpan(tally, rest, there); // ends at its NUL
        }
        std::uint64_t spanEnd = there;
        while (spanEnd > start && (!endsLine(at(spanEnd - 1)) || !isCut(units, from, spanEnd - 1))) {
            --spanEnd;
        }
        if (spanEnd > start) {
            result = tallySpan(tally, rest.first(spanEnd - start), spanEnd);
        }
        if (!result.error && !result.endedLog) {
            result.error = failure;
        }
        return result;
    }

    BlockResult tallyReadWhole(
        const BlockTally& tally, std::uint64_t begin, std::uint64_t end, std::uint64_t from) const
    {
        // Buffers are reused from range to range: fresh pages for every range would each be a fault.
        // They are kept here rather than in thread_local storage, whose destructors crash the
        // threads of a statically linked MinGW build as they exit.
        const SpareBuffer spare(*this);
        UnitBuffer<Unit>& buffer = *spare.buffer;
        buffer.size = 0;
        // The range and, in the same read, the first units past it, where its last line mostly
        // ends (at least one: it tells whether a CR there is followed by LF). A read of their own
        // would double the reads, and under Wine each read is a call to its server.
        const std::uint64_t readOn = std::min<std::uint64_t>(kFirstReadOnUnits, m_rangeSize);
        read(buffer, from, std::min<std::uint64_t>(end + readOn, m_units));
        const auto at = [&](std::uint64_t p) { return buffer.units[p - from]; };
        const std::uint64_t start = firstLineStart(buffer.units.get(), from, begin, end);
        if (start >= end) {
            return {}; // all of it belongs to a line that started before
        }

        // The last line starting in the range ends at the first line end from its last unit on. It
        // is read on in small steps that double: that line is mostly short, and a whole range read
        // for it would copy nearly every byte of the log twice.
        std::uint64_t spanEnd = m_units;
        std::uint64_t step = std::min<std::uint64_t>(2 * readOn, m_rangeSize);
        for (std::uint64_t q = end - 1;; ++q) {
            if (q - from >= buffer.size) {
                if (q >= m_units) {
                    break;
                }
                if (q - end >= tally.longLineUnits()) {
                    return tallyLongLine(tally, buffer, start, end, from);
                }
                read(buffer, q, std::min<std::uint64_t>(q + step, m_units));
                step = std::min<std::uint64_t>(2 * step, m_rangeSize);
            }
            if (endsLine(at(q)) && isCut(buffer.units.get(), from, q)) {
                spanEnd = q + 1;
                break;
            }
        }

        BlockResult result = tallySpan(tally, { buffer.units.get() + (start - from), spanEnd - start }, spanEnd);
        releaseIfGrown(buffer);
        return result;
    }

    // The range's last line, read into buffer (units from unit from on) past the range's end, is
    // longer than a line may be held: the lines before it are tallied, and it is read on as it
    // streams past, keeping only what the rules take from it. With a legacy table that may
    // swallow line ends, the lines up to the next cut are read so.
    BlockResult tallyLongLine(const BlockTally& tally, UnitBuffer<Unit>& buffer, std::uint64_t start, std::uint64_t end,
        std::uint64_t from) const
    {
        const auto at = [&](std::uint64_t p) { return buffer.units[p - from]; };
        // The unit at end - 1 ends no line, or the range's last line would have ended there.
        std::uint64_t lineStart = end - 1;
        while (lineStart > start && !(endsLine(at(lineStart - 1)) && isCut(buffer.units.get(), from, lineStart - 1))) {
            --lineStart;
        }
        BlockResult result = tallySpan(tally, { buffer.units.get() + (start - from), lineStart - start }, lineStart);

        const std::shared_ptr<LongLineDecoder<Unit>> lines = longLineDecoderFor<Unit>(tally);
        std::uint64_t next = lineStart; // the first unit not taken yet
        for (;;) {
            const std::uint64_t bufferEnd = from + buffer.size;
            const auto fed = lines->feed({ buffer.units.get() + (next - from), bufferEnd - next });
            next += fed.taken;
            if (fed.lineEnded) {
                if (lines->endedLog() || isCut(buffer.units.get(), from, next - 1)) {
                    break;
                }
                // After a CR that is no cut, the LF of its CR LF may be one, as the ranges judge it.
                if (buffer.units[next - 1 - from] == Unit('\r')) {
                    if (next == from + buffer.size && next < m_units) {
                        read(buffer, next, std::min<std::uint64_t>(next + m_rangeSize, m_units));
                    }
                    if (next < from + buffer.size && buffer.units[next - from] == Unit('\n')
                        && isCut(buffer.units.get(), from, next)) {
                        ++next;
                        break;
                    }
                }
                continue;
            }
            if (bufferEnd >= m_units) {
                lines->finish({ buffer.units.get() + (next - from), bufferEnd - next });
                break;
            }
            // Only the units that tell whether a lead byte swallows a line end stay, and those not
            // taken yet: the buffer takes the next piece after them.
            const std::uint64_t keep = std::max(from, next > kLookBack + 1 ? next - kLookBack - 1 : 0);
            std::copy(buffer.units.get() + (keep - from), buffer.units.get() + buffer.size, buffer.units.get());
            buffer.size = static_cast<std::size_t>(bufferEnd - keep);
            from = keep;
            read(buffer, bufferEnd, std::min<std::uint64_t>(bufferEnd + m_rangeSize, m_units));
        }
        appendLongLines(result, *lines, tally.echoes());
        releaseIfGrown(buffer);
        return result;
    }

    // A very long line grew the buffer: let it go rather than keep it for the thread's life.
    void releaseIfGrown(UnitBuffer<Unit>& buffer) const
    {
        if (buffer.capacity > 4 * (m_rangeSize + 1)) {
            buffer = UnitBuffer<Unit>();
        }
    }

    // Appends units [first, last) of the text to buffer.
    void read(UnitBuffer<Unit>& buffer, std::uint64_t first, std::uint64_t last) const
    {
        const auto count = static_cast<std::size_t>(last - first);
        buffer.reserveMore(count);
        Unit* out = buffer.units.get() + buffer.size;
        m_file.readAt(m_textStart + first * sizeof(Unit), { reinterpret_cast<char*>(out), count * sizeof(Unit) });
        if constexpr (sizeof(Unit) == 2) {
            if (m_littleEndian != (std::endian::native == std::endian::little)) {
                for (std::size_t k = 0; k < count; ++k) {
                    out[k] = unitInHostOrder(out[k], m_littleEndian);
                }
            }
        }
        buffer.size += count;
    }

    // A buffer taken from the spares for one range, and given back after it.
    struct SpareBuffer {
        explicit SpareBuffer(const FileRanges& ranges)
            : ranges(ranges)
        {
            const std::lock_guard lock(ranges.m_sparesMutex);
            if (ranges.m_spares.empty()) {
                buffer = std::make_unique<UnitBuffer<Unit>>();
            } else {
                buffer = std::move(ranges.m_spares.back());
                ranges.m_spares.pop_back();
            }
        }
        ~SpareBuffer()
        {
            const std::lock_guard lock(ranges.m_sparesMutex);
            ranges.m_spares.push_back(std::move(buffer));
        }
        const FileRanges& ranges;
        std::unique_ptr<UnitBuffer<Unit>> buffer;
    };

    mutable std::mutex m_sparesMutex;
    mutable std::vector<std::unique_ptr<UnitBuffer<Unit>>> m_spares;
    const InputFile& m_file;
    const LegacyTable* m_swallowing;
    std::uint64_t m_textStart;
    std::uint64_t m_units;
    bool m_littleEndian;
    std::size_t m_rangeSize;
    std::uint64_t m_next = 0;
    const BlockProgress* m_onBlock = nullptr;
    std::uint64_t m_fileBytes = 0;
};

} // namespace tally::detail
