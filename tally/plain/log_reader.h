#pragma once

#include "tally/codecs/codepage.h"
#include "tally/io/byte_source.h"
#include "tally/rules/long_line.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace tally {

// Receives the lines of a log in file order; lineNumber counts from 1.
using LineHandler = std::function<void(std::uint64_t lineNumber, std::u16string_view line)>;

// Receives, in place of its text, what the rules take from a line too long to hold.
// The handler may take the name and donation text out of steps.
using LongLineHandler = std::function<void(std::uint64_t lineNumber, LineSteps& steps)>;

// Lines longer than units (UTF-16 units) go to onLongLine, read by a LongLine as they stream past;
// without a handler every line is held whole.
struct LongLineLimit {
    std::size_t units = SIZE_MAX;
    LongLineHandler onLongLine;
};

// Bytes read at a time: big enough for few system calls, small enough that memory does not grow
// with the log.
inline constexpr std::size_t kDefaultReadBytes = 1 << 20;

// Reads a log as a stream of blocks: recognises its byte-order mark, decodes it (the legacy code
// page without one) and splits it into lines. Holds one block and one line at a time, or what
// longLines keeps of a longer line. head: bytes already read from the source, which come first.
void readLines(ByteSource& source, std::span<const char> head, const Codepage& codepage, const LineHandler& onLine,
    std::size_t readBytes = kDefaultReadBytes, const LongLineLimit& longLines = {});

} // namespace tally
