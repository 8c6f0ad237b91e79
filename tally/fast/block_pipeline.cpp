#include "tally/fast/block_pipeline.h"

#include "tally/text.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

namespace tally::detail {

BlockMerger::BlockMerger(TallyTable& table, const Echo& echo, const Utf8Echo& utf8Echo)
    : m_table(table)
    , m_echo(echo)
    , m_utf8Echo(utf8Echo)
{
}

void BlockMerger::merge(const BlockResult& block)
{
    // With UTF-8 echoes, only the lines that wait for the carried name are still in UTF-16.
    const std::size_t utf16Lines = m_utf8Echo ? block.echoesWithoutName : block.echoLineNumbers.size();
    std::size_t begin = 0;
    for (std::size_t k = 0; k < utf16Lines; ++k) {
        const std::size_t end = block.echoes.find(u'\n', begin);
        std::u16string_view line(block.echoes.data() + begin, end - begin);
        if (k < block.echoesWithoutName) {
            m_line = m_currentName;
            m_line += line;
            line = m_line;
        }
        try {
            if (m_utf8Echo) {
                std::string utf8 = toUtf8(line);
                utf8 += '\n';
                m_utf8Echo(utf8);
            } else {
                m_echo(line);
            }
        } catch (Error& error) {
            error.setLine(m_lineOffset + block.echoLineNumbers[k]);
            throw;
        }
        begin = end + 1;
    }
    if (!block.echoesUtf8.empty()) {
        m_utf8Echo(block.echoesUtf8);
    }
    if (block.error) {
        Error error = *block.error;
        error.setLine(m_lineOffset + *block.error->line());
        throw error;
    }

    // Donations before the first bracketed line belong to the empty name, whose row comes before
    // the names of this block.
    if (block.creditsCarriedName && !m_currentRow) {
        m_currentRow = m_table.findOrAddName(u"");
    }
    std::vector<std::size_t> rows(block.names.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        rows[k] = rowOf(block.names[k]);
    }
    std::vector<std::size_t> columns(block.items.size());
    for (std::size_t k = 0; k < columns.size(); ++k) {
        columns[k] = columnOf(block.items[k]);
    }
    block.cells.forEach([&](std::uint64_t key, std::int64_t total) {
        const auto name = static_cast<std::uint32_t>(key >> 32);
        const std::size_t row = name == kCarriedName ? *m_currentRow : rows[name];
        m_table.credit(row, columns[key & 0xFFFFFFFFu], total);
    });
    if (block.lastName) {
        m_currentRow = rows[*block.lastName];
        m_currentName = block.names[*block.lastName];
    }
    m_lineOffset += block.lines;
}

namespace {

// The index that findOrAdd gives text, remembered by its exact spelling in cache.
template <class FindOrAdd>
std::size_t cachedIndex(RawKeyMap& cache, const std::u16string& text, FindOrAdd&& findOrAdd)
{
    const auto* key = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t length = text.size() * sizeof(char16_t);
    if (const std::optional<std::uint32_t> index = cache.find(key, length)) {
        return *index;
    }
    const std::size_t index = findOrAdd(text);
    cache.findOrAdd(key, length, static_cast<std::uint32_t>(index));
    return index;
}

} // namespace

std::size_t BlockMerger::rowOf(const std::u16string& name)
{
    return cachedIndex(m_rows, name, [this](const std::u16string& text) { return m_table.findOrAddName(text); });
}

std::size_t BlockMerger::columnOf(const std::u16string& item)
{
    return cachedIndex(m_columns, item, [this](const std::u16string& text) { return m_table.findOrAddItem(text); });
}

namespace {

// A block's units when they had to be copied, owned, so that it can be tallied on another thread
// while the next is read.
template <class Unit>
struct UnitBuffer {
    std::unique_ptr<Unit[]> units;
    std::size_t capacity = 0;
    std::size_t size = 0;

    // Room for more units after the filled ones; not zeroed, as it is written before it is read.
    void reserveMore(std::size_t more)
    {
        if (capacity < size + more) {
            const std::size_t larger = std::max(size + more, capacity * 2);
            std::unique_ptr<Unit[]> grown(new Unit[larger]);
            std::copy(units.get(), units.get() + size, grown.get());
            units = std::move(grown);
            capacity = larger;
        }
    }
};

// Whole lines of the log, ready to be tallied.
template <class Unit>
struct Block {
    std::span<const Unit> units;
    bool skipLeadingLf = false; // the block before ended in CR: an LF here ends no line
    bool atEnd = false;         // the last block of the log
    UnitBuffer<Unit> buffer;    // holds the units when the cutter read them
    std::uint64_t rangeBegin = 0; // for a cutter that leaves the reading to the worker: the
    std::uint64_t rangeEnd = 0;   // units whose lines it tallies
};

// Where to cut units[begin, end): after the last LF, else after the last CR (and then an LF that
// opens the next block belongs to that CR), else, in a line longer than a block, after a NUL (the
// log ends there; a NUL among whole lines is left to the tally). The bool says whether the cut
// follows a CR. nullopt: no line end there.
template <class Unit>
std::optional<std::pair<std::size_t, bool>> findCut(const Unit* units, std::size_t begin, std::size_t end)
{
    for (const Unit lineEnd : {Unit('\n'), Unit('\r')}) {
        for (std::size_t p = end; p > begin; --p) {
            if (units[p - 1] == lineEnd) {
                return std::pair {p, lineEnd == '\r'};
            }
        }
    }
    if constexpr (sizeof(Unit) == 1) {
        if (const void* nul = std::memchr(units + begin, 0, end - begin)) {
            return std::pair {static_cast<std::size_t>(static_cast<const Unit*>(nul) - units) + 1, false};
        }
    } else {
        if (const Unit* nul = std::find(units + begin, units + end, Unit(0)); nul != units + end) {
            return std::pair {static_cast<std::size_t>(nul - units) + 1, false};
        }
    }
    return std::nullopt;
}

// Reads the log's units and cuts them after the last line end, so that every block holds whole
// lines; the start of a line cut off moves on to the next block.
template <class Unit>
class ReadingCutter {
public:
    ReadingCutter(ByteSource& source, std::span<const char> head, LogEncoding encoding, std::size_t blockSize)
        : m_source(source)
        , m_littleEndian(encoding == LogEncoding::Utf16LE)
        , m_blockSize(std::max<std::size_t>(blockSize, 16))
        , m_raw(head.begin(), head.end())
    {
    }

    // The next block of whole lines (all that is left, at the end of the log).
    Block<Unit> next()
    {
        UnitBuffer<Unit> spare;
        if (!m_spares.empty()) {
            spare = std::move(m_spares.back());
            m_spares.pop_back();
        }
        for (;;) {
            if (fill()) {
                Block<Unit> block = makeBlock(std::move(m_current), m_skipLeadingLf, true);
                m_current = std::move(spare);
                m_current.size = 0;
                m_searched = 0;
                return block;
            }
            // A pipe hands over a little at a time: a block is cut once it is full, as small ones
            // would each learn their names anew.
            if (m_current.size < m_blockSize) {
                continue;
            }
            const std::size_t searchFrom = m_searched;
            m_searched = m_current.size;
            if (const auto cut = findCut(m_current.units.get(), searchFrom, m_current.size)) {
                m_searched = 0;
                // The units after the cut open the next block.
                spare.size = 0;
                spare.reserveMore(m_blockSize + (m_current.size - cut->first));
                std::copy(m_current.units.get() + cut->first, m_current.units.get() + m_current.size, spare.units.get());
                spare.size = m_current.size - cut->first;
                m_current.size = cut->first;
                Block<Unit> block = makeBlock(std::move(m_current), m_skipLeadingLf, false);
                m_skipLeadingLf = cut->second;
                m_current = std::move(spare);
                return block;
            }
        }
    }

    // Tallies a block; runs on a worker thread.
    BlockResult tally(const BlockTally& tally, const Block<Unit>& block) const
    {
        if constexpr (sizeof(Unit) == 1) {
            return tally.tallyBytes(block.units, block.skipLeadingLf, block.atEnd);
        } else {
            return tally.tallyUnits(block.units, block.skipLeadingLf, block.atEnd);
        }
    }

    // A block is merged: its buffer can take the next one.
    // Buffers are kept for reuse: a fresh one would be fresh pages, each a fault to the system.
    void done(Block<Unit>& block)
    {
        if (block.buffer.units) {
            m_spares.push_back(std::move(block.buffer));
        }
    }

private:
    static Block<Unit> makeBlock(UnitBuffer<Unit> buffer, bool skipLeadingLf, bool atEnd)
    {
        Block<Unit> block;
        block.units = {buffer.units.get(), buffer.size};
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
            const std::size_t want = m_current.size < m_blockSize ? m_blockSize - m_current.size : m_blockSize;
            m_current.reserveMore(want);
            const std::size_t got = m_source.read({reinterpret_cast<char*>(m_current.units.get() + m_current.size), want});
            m_current.size += got;
            return got == 0;
        } else {
            if (m_raw.empty()) {
                m_raw.resize(m_blockSize);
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
                const auto a = static_cast<std::uint8_t>(m_raw[2 * k]);
                const auto b = static_cast<std::uint8_t>(m_raw[2 * k + 1]);
                out[k] = static_cast<Unit>(m_littleEndian ? (a | (b << 8)) : ((a << 8) | b));
            }
            m_current.size += count;
            m_raw.clear();
            return false;
        }
    }

    ByteSource& m_source;
    bool m_littleEndian;
    std::size_t m_blockSize;
    std::vector<char> m_raw;
    bool m_hasOddByte = false;
    char m_oddByte = 0;
    UnitBuffer<Unit> m_current;
    std::size_t m_searched = 0; // m_current holds no line end before this
    std::vector<UnitBuffer<Unit>> m_spares;
    bool m_skipLeadingLf = false;
};

// Leaves the reading to the workers: each reads its own range of a regular file, at the same time
// as the others, and tallies the lines that start in it, reading on past the range's end to
// finish the last of them. The calling thread only merges.
template <class Unit>
class RangeCutter {
public:
    RangeCutter(const InputFile& file, std::uint64_t textStart, std::uint64_t units, bool littleEndian,
        std::size_t blockSize, bool mapFile)
        : m_file(file)
        , m_textStart(textStart)
        , m_units(units)
        , m_littleEndian(littleEndian)
        , m_rangeSize(std::max<std::size_t>(blockSize / sizeof(Unit), 16))
        , m_mapFile(mapFile)
    {
    }

    Block<Unit> next()
    {
        Block<Unit> block;
        // Ranges shrink towards the end of the log, so that the workers finish at about the same
        // time; smaller ones all through would cost more, as each block learns its names anew.
        const std::uint64_t left = m_units - m_next;
        const std::uint64_t size = std::clamp<std::uint64_t>(left / 4, std::max<std::size_t>(m_rangeSize / 8, 16), m_rangeSize);
        block.rangeBegin = m_next;
        block.rangeEnd = std::min(m_next + size, m_units);
        block.atEnd = block.rangeEnd == m_units;
        m_next = block.rangeEnd;
        return block;
    }

    void done(Block<Unit>&) {}

    BlockResult tally(const BlockTally& tally, const Block<Unit>& block) const
    {
        const std::uint64_t begin = block.rangeBegin;
        const std::uint64_t end = block.rangeEnd;
        // One unit before the range tells whether a line starts at its first unit.
        const std::uint64_t from = begin == 0 ? 0 : begin - 1;
        // Units in the wrong byte order are turned round in a copy.
        const bool inPlace = sizeof(Unit) == 1 || m_littleEndian == (std::endian::native == std::endian::little);
        if (m_mapFile && inPlace) {
            if (std::optional<BlockResult> result = tallyMapped(tally, begin, end, from)) {
                return std::move(*result);
            }
        }
        return tallyRead(tally, begin, end, from);
    }

private:
    // Where the first line starting in the range begins: after the first line end from the unit
    // before it on. end when none starts there. at(q) is unit q of the text.
    template <class At>
    static std::uint64_t firstLineStart(const At& at, std::uint64_t begin, std::uint64_t end)
    {
        if (begin == 0) {
            return 0;
        }
        for (std::uint64_t q = begin - 1; q + 1 < end; ++q) {
            if (at(q) == '\n') {
                return q + 1;
            }
            if (at(q) == '\r') {
                return at(q + 1) == '\n' ? q + 2 : q + 1;
            }
        }
        return end;
    }

    static bool isLineEnd(Unit u) { return u == '\n' || u == '\r' || u == 0; }

    BlockResult tallyUnits(const BlockTally& tally, std::span<const Unit> units, std::uint64_t spanEnd) const
    {
        if constexpr (sizeof(Unit) == 1) {
            return tally.tallyBytes(units, false, spanEnd == m_units);
        } else {
            return tally.tallyUnits(units, false, spanEnd == m_units);
        }
    }

    // Tallies the range in place, from a view of the file. The last line starting in the range
    // ends at the first line end from the range's last unit on: the view reaches a little past
    // the range, and further when that line is longer. nullopt when the file cannot be mapped.
    std::optional<BlockResult> tallyMapped(
        const BlockTally& tally, std::uint64_t begin, std::uint64_t end, std::uint64_t from) const
    {
        std::uint64_t reach = std::max<std::uint64_t>(m_rangeSize / 16, 64);
        for (;;) {
            const std::uint64_t last = std::min<std::uint64_t>(end + reach, m_units);
            const std::uint64_t bytes = (last - from) * sizeof(Unit);
            std::optional<FileView> view;
            if (bytes <= SIZE_MAX) { // a line of gigabytes, with 32-bit addresses
                view = m_file.mapAt(m_textStart + from * sizeof(Unit), static_cast<std::size_t>(bytes));
            }
            if (!view) {
                return std::nullopt;
            }
            const auto* units = reinterpret_cast<const Unit*>(view->data());
            const auto at = [&](std::uint64_t p) { return units[p - from]; };
            const std::uint64_t start = firstLineStart(at, begin, end);
            std::optional<std::uint64_t> spanEnd;
            if (start >= end) {
                spanEnd = start; // all of it belongs to a line that started before
            } else {
                for (std::uint64_t q = end - 1; q < last; ++q) {
                    if (isLineEnd(at(q))) {
                        spanEnd = q + 1;
                        break;
                    }
                }
                if (!spanEnd && last == m_units) {
                    spanEnd = m_units;
                }
            }
            if (!spanEnd) {
                reach *= 4;
                continue;
            }
            BlockResult result;
            if (start < end) {
                result = tallyUnits(tally, {units + (start - from), *spanEnd - start}, *spanEnd);
            }
            m_file.checkView(*view, m_textStart + last * sizeof(Unit));
            return result;
        }
    }

    // Tallies the range from a copy read into the worker's buffer.
    BlockResult tallyRead(const BlockTally& tally, std::uint64_t begin, std::uint64_t end, std::uint64_t from) const
    {
        // Each worker keeps its buffer: fresh pages for every range would each be a fault.
        thread_local UnitBuffer<Unit> buffer;
        buffer.size = 0;
        // One unit after the range tells whether a CR there is followed by LF.
        read(buffer, from, std::min<std::uint64_t>(end + 1, m_units));
        const auto at = [&](std::uint64_t p) { return buffer.units[p - from]; };
        const std::uint64_t start = firstLineStart(at, begin, end);
        if (start >= end) {
            return {}; // all of it belongs to a line that started before
        }

        // The last line starting in the range ends at the first line end from its last unit on.
        std::uint64_t spanEnd = m_units;
        for (std::uint64_t q = end - 1;; ++q) {
            if (q - from >= buffer.size) {
                if (q >= m_units) {
                    break;
                }
                read(buffer, q, std::min<std::uint64_t>(q + m_rangeSize, m_units));
            }
            if (isLineEnd(at(q))) {
                spanEnd = q + 1;
                break;
            }
        }

        BlockResult result = tallyUnits(tally, {buffer.units.get() + (start - from), spanEnd - start}, spanEnd);
        // A very long line grew the buffer: let it go rather than keep it for the thread's life.
        if (buffer.capacity > 4 * (m_rangeSize + 1)) {
            buffer = UnitBuffer<Unit>();
        }
        return result;
    }

    // Appends units [first, last) of the text to buffer.
    void read(UnitBuffer<Unit>& buffer, std::uint64_t first, std::uint64_t last) const
    {
        const auto count = static_cast<std::size_t>(last - first);
        buffer.reserveMore(count);
        Unit* out = buffer.units.get() + buffer.size;
        m_file.readAt(m_textStart + first * sizeof(Unit), {reinterpret_cast<char*>(out), count * sizeof(Unit)});
        if constexpr (sizeof(Unit) == 2) {
            if (m_littleEndian != (std::endian::native == std::endian::little)) {
                for (std::size_t k = 0; k < count; ++k) {
                    out[k] = static_cast<Unit>((out[k] >> 8) | (out[k] << 8));
                }
            }
        }
        buffer.size += count;
    }

    const InputFile& m_file;
    std::uint64_t m_textStart;
    std::uint64_t m_units;
    bool m_littleEndian;
    std::size_t m_rangeSize;
    bool m_mapFile;
    std::uint64_t m_next = 0;
};

// Tallies blocks on worker threads while the calling thread cuts the log and merges the results
// in file order. A few blocks are in flight at a time, so memory stays bounded.
template <class Unit, class Cutter>
class ParallelTally {
public:
    ParallelTally(const BlockTally& tally, Cutter& cutter, unsigned workers)
        : m_tally(tally)
        , m_cutter(cutter)
    {
        for (unsigned k = 0; k < workers; ++k) {
            m_workers.emplace_back([this] { work(); });
        }
    }

    ~ParallelTally()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& worker : m_workers) {
            worker.join();
        }
    }

    void run(Cutter& cutter, BlockMerger& merger)
    {
        const std::size_t maxInFlight = 2 * m_workers.size();
        bool reading = true;
        for (;;) {
            while (reading && m_inFlight.size() < maxInFlight) {
                auto job = std::make_shared<Job>();
                try {
                    job->block = cutter.next();
                } catch (const Error&) {
                    // A read that failed: what was read before it still counts, its echo lines
                    // and any error it holds coming first.
                    while (!m_inFlight.empty()) {
                        mergeFront(cutter, merger);
                    }
                    throw;
                }
                reading = !job->block.atEnd;
                {
                    const std::lock_guard lock(m_mutex);
                    m_inFlight.push_back(job);
                    m_queue.push_back(job);
                }
                m_wake.notify_one();
            }
            if (m_inFlight.empty() || !mergeFront(cutter, merger)) {
                return;
            }
        }
    }

private:
    struct Job {
        Block<Unit> block;
        BlockResult result;
        std::exception_ptr failure; // a read that failed on the worker
        bool done = false;
    };

    // Waits for the oldest block and merges it; false when the log ended in it at a NUL, so
    // blocks after it do not count.
    bool mergeFront(Cutter& cutter, BlockMerger& merger)
    {
        std::shared_ptr<Job> job = m_inFlight.front();
        {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [&] { return job->done; });
            m_inFlight.pop_front();
        }
        if (job->failure) {
            std::rethrow_exception(job->failure);
        }
        merger.merge(job->result);
        cutter.done(job->block);
        return !job->result.endedLog;
    }

    void work()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
                if (m_stopping) {
                    return;
                }
                job = m_queue.front();
                m_queue.pop_front();
            }
            BlockResult result;
            std::exception_ptr failure;
            try {
                result = m_cutter.tally(m_tally, job->block);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                const std::lock_guard lock(m_mutex);
                job->result = std::move(result);
                job->failure = failure;
                job->done = true;
            }
            m_done.notify_all();
        }
    }

    const BlockTally& m_tally;
    Cutter& m_cutter;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Job>> m_queue;    // waiting for a worker
    std::deque<std::shared_ptr<Job>> m_inFlight; // in file order, until merged
    bool m_stopping = false;
};

template <class Unit, class Cutter>
void tallyAll(Cutter& cutter, const BlockTally& tally, BlockMerger& merger, unsigned threads)
{
    if (threads > 1) {
        ParallelTally<Unit, Cutter>(tally, cutter, threads).run(cutter, merger);
        return;
    }
    for (;;) {
        Block<Unit> block = cutter.next();
        const BlockResult result = cutter.tally(tally, block);
        merger.merge(result);
        cutter.done(block);
        if (result.endedLog || block.atEnd) {
            return;
        }
    }
}

} // namespace

void tallyFileRanges(const InputFile& file, std::uint64_t fileSize, std::size_t markLength, LogEncoding encoding,
    const BlockTally& tally, BlockMerger& merger, std::size_t blockSize, unsigned threads, bool mapFile)
{
    const std::uint64_t textBytes = fileSize - markLength;
    if (encoding == LogEncoding::Utf16LE || encoding == LogEncoding::Utf16BE) {
        // An odd last byte is dropped.
        RangeCutter<char16_t> cutter(
            file, markLength, textBytes / 2, encoding == LogEncoding::Utf16LE, blockSize, mapFile);
        tallyAll<char16_t>(cutter, tally, merger, threads);
    } else {
        RangeCutter<std::uint8_t> cutter(file, markLength, textBytes, true, blockSize, mapFile);
        tallyAll<std::uint8_t>(cutter, tally, merger, threads);
    }
}

unsigned defaultTallyThreads()
{
    // The work splits well over a few cores; more only adds blocks in memory.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

void tallyBlocks(ByteSource& source, std::span<const char> head, LogEncoding encoding, const BlockTally& tally,
    BlockMerger& merger, std::size_t blockSize, unsigned threads)
{
    if (encoding == LogEncoding::Utf16LE || encoding == LogEncoding::Utf16BE) {
        ReadingCutter<char16_t> cutter(source, head, encoding, blockSize);
        tallyAll<char16_t>(cutter, tally, merger, threads);
    } else {
        ReadingCutter<std::uint8_t> cutter(source, head, encoding, blockSize);
        tallyAll<std::uint8_t>(cutter, tally, merger, threads);
    }
}

} // namespace tally::detail
