/*
 * Tallies one log from a path, from memory or from a source. Each call makes its own JoinedLogs,
 * so no current name or count carries over to the next, and takes the table once the log is added.
 */
#include "tally/testing/whole_log.h"

#include "tally/testing/joined_logs_testing.h"

namespace tally {

TallyTable tallyLogFile(
    const std::filesystem::path& path, const Codepage& codepage, const EchoHandler& echo, const TallyOptions& options)
{
    JoinedLogs logs(codepage, echo, options);
    logs.addFile(path);
    return logs.takeTable();
}

TallyTable tallyLogBytes(
    std::string_view bytes, const Codepage& codepage, const EchoHandler& echo, const TallyOptions& options)
{
    JoinedLogs logs(codepage, echo, options);
    JoinedLogsTesting::addBytes(logs, bytes);
    return logs.takeTable();
}

TallyTable tallyLogSource(
    ByteSource& source, const Codepage& codepage, const EchoHandler& echo, const TallyOptions& options)
{
    JoinedLogs logs(codepage, echo, options);
    // The source goes in without a size, whereas tallyLogBytes() passes on its length.
    JoinedLogsTesting::addSource(logs, source);
    return logs.takeTable();
}

} // namespace tally
