/*
 * Passes logs from memory or a caller's source to JoinedLogs::addStream(), with placeEveryName()
 * called before each.
 */
#include "tally/testing/joined_logs_testing.h"

#include <cstdint>

namespace tally {

void JoinedLogsTesting::addBytes(JoinedLogs& logs, std::string_view bytes)
{
    logs.placeEveryName();
    // Zero sets no limit, so SIZE_MAX lets one read take everything.
    const std::size_t chunk
        = logs.m_options.tuning.memoryReadBytes == 0 ? SIZE_MAX : logs.m_options.tuning.memoryReadBytes;
    MemorySource source(bytes, chunk);
    logs.addStream(source, bytes.size());
}

void JoinedLogsTesting::addSource(JoinedLogs& logs, ByteSource& source)
{
    logs.placeEveryName();
    logs.addStream(source, std::nullopt);
}

} // namespace tally
