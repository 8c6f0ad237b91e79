#pragma once

// The plain path's lines of a whole log, for tests and fuzzers: the program reads its logs through
// readLines() (log_reader.h) from the engine.

#include "tally/codecs/codepage.h"
#include "tally/plain/log_reader.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace tally {

// The lines of the file at path. Throws Error when the file cannot be opened or read.
void readLogLines(const std::filesystem::path& path, const Codepage& codepage, const LineHandler& onLine,
    std::size_t readBytes = kDefaultReadBytes);

// The lines of a log already in memory, read readBytes bytes at a time: where a block ends never
// changes the lines.
void splitLogBytes(std::string_view bytes, const Codepage& codepage, const LineHandler& onLine,
    std::size_t readBytes = kDefaultReadBytes);

} // namespace tally
