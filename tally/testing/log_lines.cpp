/*
 * Runs a file or bytes in memory through the same readLines(), so both are split into lines alike.
 */
#include "tally/testing/log_lines.h"

#include "tally/io/byte_source.h"
#include "tally/io/input_file.h"

namespace tally {

void readLogLines(
    const std::filesystem::path& path, const Codepage& codepage, const LineHandler& onLine, std::size_t readBytes)
{
    InputFile file(path);
    readLines(file, {}, codepage, onLine, readBytes);
}

void splitLogBytes(std::string_view bytes, const Codepage& codepage, const LineHandler& onLine, std::size_t readBytes)
{
    // One size serves both the source's chunks and the reader's blocks.
    MemorySource source(bytes, readBytes);
    readLines(source, {}, codepage, onLine, readBytes);
}

} // namespace tally
