#pragma once

// A single log tallied whole, for tests, benchmarks and fuzzers; the program tallies its logs with
// JoinedLogs (log_tally.h).

#include "tally/engine/log_tally.h"

namespace tally {

// Tallies a whole log file. Errors carry the number of the line they happened on.
TallyTable tallyLogFile(const std::filesystem::path& path, const Codepage& codepage, const EchoHandler& echo,
    const TallyOptions& options = {});

// The same for a log already in memory.
TallyTable tallyLogBytes(
    std::string_view bytes, const Codepage& codepage, const EchoHandler& echo, const TallyOptions& options = {});

// The same for a log read from source, as a stream.
TallyTable tallyLogSource(
    ByteSource& source, const Codepage& codepage, const EchoHandler& echo, const TallyOptions& options = {});

} // namespace tally
