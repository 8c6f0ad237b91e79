#pragma once

#include "tally/codecs/codepage.h"
#include "tally/io/byte_source.h"
#include "tally/plain/line_tally.h"
#include "tally/table/current_name.h"
#include "tally/table/tally_table.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tally {

// Below this a legacy log takes the plain path (TallyTuning::smallLegacyLogBytes). Learning the
// table decodes some 100 KB through the platform's converter, and the fast path only makes that
// up on logs of about 700 KB.
inline constexpr std::uint64_t kSmallLegacyLogBytes = 512 * 1024;

// A donation credited, for a run that lists every one: the log it stands in (counted from 0 in the
// order the logs were added), its line in that log (from 1, as the line rules split lines), the
// table's row and column it went to, and its amount.
struct Donation {
    std::size_t log;
    std::uint64_t line;
    std::size_t row;
    std::size_t column;
    std::int64_t amount;
};
using DonationHandler = std::function<void(const Donation&)>;

// Sizes and switches a run leaves alone: tests and benchmarks turn them, making sizes small so that
// lines cross every kind of boundary, or forcing a path. Sizes of 0 take each one's default.
struct TallyTuning {
    // Tally on the plain path, which both paths are tested against, whatever the log.
    bool plainPath = false;
    std::size_t readBytes = 0; // plain path: bytes asked for at a time
    std::size_t memoryReadBytes = 0; // a log in memory: bytes it hands out per read, at most (0: all)
    std::size_t blockBytes = 0; // fast path: bytes per block of a log that streams in
    std::size_t rangeBytes = 0; // fast path: bytes per range of a regular file, at most
    // A line longer than this many units (bytes of UTF-8 or a legacy code page, UTF-16 units) is
    // not held whole but read as it streams past, keeping only its name and donation text, so
    // that memory stays bounded whatever a line's length. 0 takes kLongLineUnits.
    std::size_t longLineUnits = 0;
    // A log in a legacy code page smaller than this takes the plain path: learning the code page's
    // table for the fast path costs more than the fast path saves on it. 0 takes the default;
    // tests make it 1, so that every log they tally takes the fast path.
    std::uint64_t smallLegacyLogBytes = 0;
};

// How a log is tallied: what a run chooses. Both paths give the same echo lines, report and errors;
// the plain one decodes every line and is kept as the reference the fast one is tested against.
struct TallyOptions {
    unsigned threads = 0; // threads of the fast path; 0 for one per core
    // When set, echo lines go here in place of the echo handler: UTF-8, several at a time, each
    // ending in "\n".
    std::function<void(std::string_view)> utf8Echo;
    // Whether anyone reads the echo lines: when not, none are made and neither handler is called.
    bool echo = true;
    // Called on the calling thread block by block as a log is read (a read block of the plain path
    // or of a stream, a merged range of a file), with the bytes of the log read so far and its size
    // (0 when not known beforehand). It may throw to end the tally there: a run that was cancelled.
    std::function<void(std::uint64_t bytesRead, std::uint64_t logBytes)> onBlock;
    // When set, told of every donation in file order, on the calling thread; the fast path then
    // counts the lines of the donations it reads. A log whose names are placed once it is read
    // (a regular file on the fast path) tells its donations once their rows are final: before the
    // next log, or when the table is taken. A run that fails may have told only some of those
    // before its error.
    DonationHandler onDonation;
    TallyTuning tuning;
};

// Tallies several logs as one log made of them in the order they are added. Each is decoded by its
// own byte-order mark (or the legacy code page), the end of each ends its last line, and the
// current name goes on from one to the next; a U+0000 ends only the log it is in. Errors carry
// the number of the line within the log being added, counted from its first line.
class JoinedLogs {
public:
    JoinedLogs(const Codepage& codepage, EchoHandler echo, TallyOptions options = {});
    ~JoinedLogs();
    JoinedLogs(const JoinedLogs&) = delete;
    JoinedLogs& operator=(const JoinedLogs&) = delete;

    void addFile(const std::filesystem::path& path);

    // The totals of the logs added so far; the object is done with once it is taken.
    TallyTable takeTable();

    struct PendingNames;

private:
    // Tests add logs from memory and from sources of their own (tally/testing/joined_logs_testing.h).
    friend struct JoinedLogsTesting;

    // Before another log: gives every name of a log tallied search first its row, in order, and
    // tells its donations.
    void placeEveryName();
    // Tells the donations of the log whose names were placed, with their final rows.
    void tellHeldDonations();
    // Adds a log that streams in from source, size bytes long when known.
    void addStream(ByteSource& source, std::optional<std::uint64_t> size);

    const Codepage& m_codepage;
    EchoHandler m_echo;
    TallyOptions m_options;
    TallyTable m_table;
    CurrentName m_current;
    std::unique_ptr<PendingNames> m_pending;
    std::size_t m_logs = 0; // logs added so far
};

} // namespace tally
