#pragma once

// The path one log takes: the plain path, which decodes every line, or the fast path, set up here
// for the log's encoding and for what the run wants of it; and a log read as it streams in, on
// either. The run over several logs, and a regular file read in ranges, are in log_tally.cpp.

#include "tally/engine/log_tally.h"
#include "tally/fast/pass/block_tally.h"
#include "tally/io/byte_source.h"
#include "tally/rules/log_encoding.h"
#include "tally/table/current_name.h"
#include "tally/table/tally_table.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace tally::detail {

// Where a log's tally goes: the run's table, and the current name it goes on with; which log of the
// run it is, for the donations listed.
struct Target {
    TallyTable& table;
    CurrentName& current;
    std::size_t log = 0;
};

// A log read through the run's block hook: before each read it is told how far the log has come,
// and may end the tally there.
class WatchedSource : public ByteSource {
public:
    WatchedSource(ByteSource& source, const TallyOptions& options, std::optional<std::uint64_t> size)
        : m_source(source)
        , m_onBlock(options.onBlock)
        , m_size(size.value_or(0))
    {
    }

    std::size_t read(std::span<char> buffer) override
    {
        m_onBlock(m_read, m_size);
        const std::size_t got = m_source.read(buffer);
        m_read += got;
        return got;
    }

private:
    ByteSource& m_source;
    const std::function<void(std::uint64_t, std::uint64_t)>& m_onBlock;
    std::uint64_t m_size;
    std::uint64_t m_read = 0;
};

// How the fast path tallies a log, given how it starts: nullopt when it cannot, and the log
// takes the plain path (a legacy code page the fast path does not know well enough).
struct FastPath {
    LogEncoding encoding;
    std::size_t markLength;
    std::unique_ptr<BlockTally> blockTally;
    unsigned threads;
    // When blockTally searches first: a BlockTally that lists every name, to find their order.
    std::unique_ptr<BlockTally> nameTally;
};

using Reading = BlockTally::Reading;

// size is that of the whole log where it is known beforehand. Reading::SearchFirst: the log can be
// read again from its start, to find the order of its names (see placeNames()).
std::optional<FastPath> fastPathFor(std::span<const char> head, const Codepage& codepage, const TallyOptions& options,
    std::optional<std::uint64_t> size, Reading reading = Reading::LineByLine);

// Tallies a log that is read as it streams in (a pipe, a log in memory, or a file the workers do not
// read in ranges): on the fast path in blocks, or on the plain path when the fast path cannot.
void tallyStreamedLog(ByteSource& source, const Codepage& codepage, const EchoHandler& echo,
    const TallyOptions& options, Target target, std::optional<std::uint64_t> size);

} // namespace tally::detail
