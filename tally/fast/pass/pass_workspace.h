#pragma once

#include "tally/fast/pass/raw_key_map.h"
#include "tally/fast/pass/shared_names.h"
#include "tally/fast/pass/utf8_echoes.h"
#include "tally/fast/pass/worker_items.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tally::detail {

// What a pass over a block works in besides its result. A worker keeps it from block to block, so
// that its tables and buffers keep their room: memory handed back after every block would be
// handed back to the system as well, and faulted in again for the next.
struct PassWorkspace {
    Utf8Echoes utf8Echoes;
    RawKeyMap rawNames; // a name's bytes as they stand in the log
    // Names met in earlier blocks by their bytes, with their spelling, so that a worker decodes a
    // name once rather than in every block (a workspace serves one BlockTally, so one encoding).
    RawKeyMap knownNames;
    std::vector<std::u16string> knownSpellings;
    // A search's names by the log's numbers (SharedNames): the names this worker has met, by their
    // bytes and, those read the slow way, by their UTF-16, with the spelling of each number.
    SharedNames* sharedNames = nullptr;
    RawKeyMap sharedNameIds;
    RawKeyMap sharedDecodedIds;
    std::vector<const std::u16string*> sharedSpellings;
    RawKeyMap decodedNames; // names found the slow way, by their UTF-16
    WorkerItems items;
    std::u16string text;
    std::u16string line;
};

} // namespace tally::detail
