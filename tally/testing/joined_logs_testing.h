#pragma once

// Logs that only tests hand to JoinedLogs: from memory, or from a source of their own (one that
// fails part way, say). The program adds files alone (JoinedLogs::addFile()).

#include "tally/engine/log_tally.h"
#include "tally/io/byte_source.h"

#include <string_view>

namespace tally {

struct JoinedLogsTesting {
    // Adds a log held in memory, handed out TallyTuning::memoryReadBytes at a time.
    static void addBytes(JoinedLogs& logs, std::string_view bytes);
    // Adds a log that streams in from source, of a size not known beforehand.
    static void addSource(JoinedLogs& logs, ByteSource& source);
};

} // namespace tally
