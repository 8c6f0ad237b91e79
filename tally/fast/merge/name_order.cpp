#include "tally/fast/merge/name_order.h"

#include "tally/fast/pass/long_lines.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <span>
#include <vector>

namespace tally::detail {

namespace {

// Bytes read at a time: enough for thousands of lines, small enough to stay in the cache. A line
// longer than that is read as it streams past (long_lines.h).
constexpr std::size_t kReadBytes = 256 * 1024;

// Where the last whole line of units ends: after its line end; 0 when there is none. swallowing:
// as for findCut() (blocks.h); units begin on a character boundary.
template <class Unit> std::size_t wholeLinesEnd(std::span<const Unit> units, const LegacyTable* swallowing)
{
    for (std::size_t p = units.size(); p > 0; --p) {
        if (endsLine(units[p - 1]) && !mayBeSwallowed(units.data(), p - 1, swallowing)) {
            return p;
        }
    }
    return 0;
}

using NameVisitor = std::function<bool(const std::u16string&)>;

// Visits the names a block's result lists; false when the reading is over: visit asked to stop, or
// the log ended in the block, or it failed there.
bool visitNames(const BlockResult& result, const NameVisitor& visit)
{
    for (const std::u16string& name : result.names) {
        if (!visit(name)) {
            return false;
        }
    }
    return !result.endedLog && !result.error;
}

// Reads a line longer than a read as it streams past, from the units of the read at offset on,
// reading on with readUnits; returns its names' result and moves offset past the line.
template <class Unit, class ReadUnits>
BlockResult readLongLine(const BlockTally& tally, std::span<const Unit>& units, std::uint64_t& offset,
    std::uint64_t textEnd, bool& skipLeadingLf, ReadUnits&& readUnits, const BlockProgress& onBlock)
{
    const std::unique_ptr<LongLineDecoder<Unit>> lines = longLineDecoderFor<Unit>(tally);
    for (bool last = false;;) {
        const auto fed = lines->feed(units);
        offset += fed.taken * sizeof(Unit);
        if (fed.lineEnded) {
            skipLeadingLf = units[fed.taken - 1] == Unit('\r');
            break;
        }
        if (last) {
            lines->finish(units.subspan(fed.taken));
            offset = textEnd;
            break;
        }
        if (onBlock) {
            onBlock(offset, textEnd);
        }
        last = readUnits(offset);
    }
    BlockResult result;
    appendLongLines(result, *lines, BlockTally::Echoes::None);
    return result;
}

template <class Unit>
void readNames(const InputFile& file, std::uint64_t textEnd, std::size_t markLength, bool littleEndian,
    const BlockTally& tally, const NameVisitor& visit, const BlockProgress& onBlock)
{
    // Reads, as units in host order, those from offset on that one read takes, into buffer; true
    // when they end the text. Read in place: a copy of each read into a second buffer cost as
    // much as the read, and its fresh pages more.
    // No larger than the text: a buffer is zeroed when made, and a small log's run pays for every
    // page of it.
    const std::uint64_t textBytes = textEnd - markLength;
    std::vector<Unit> buffer(
        std::clamp<std::size_t>(
            std::min<std::uint64_t>(tally.longLineUnits() * sizeof(Unit), textBytes), 16, kReadBytes)
        / sizeof(Unit));
    std::span<const Unit> units;
    const bool swapBytes = sizeof(Unit) > 1 && littleEndian != (std::endian::native == std::endian::little);
    const auto readUnits = [&](std::uint64_t offset) {
        const std::size_t length
            = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size() * sizeof(Unit), textEnd - offset));
        file.readAt(offset, std::span<char>(reinterpret_cast<char*>(buffer.data()), length));
        const std::span<Unit> read(buffer.data(), length / sizeof(Unit));
        if (swapBytes) {
            for (Unit& unit : read) {
                unit = static_cast<Unit>((unit >> 8) | (unit << 8));
            }
        }
        units = read;
        return offset + length == textEnd;
    };
    std::uint64_t offset = markLength;
    bool skipLeadingLf = false;
    while (offset < textEnd) {
        if (onBlock) {
            onBlock(offset, textEnd);
        }
        const bool atEnd = readUnits(offset);
        const std::size_t end
            = atEnd ? units.size() : wholeLinesEnd(std::span<const Unit>(units), tally.swallowingTable());
        if (end == 0) {
            // A line longer than the read: read on as it streams past.
            if (!visitNames(readLongLine(tally, units, offset, textEnd, skipLeadingLf, readUnits, onBlock), visit)) {
                return;
            }
            continue;
        }
        BlockResult result = tally.tallyBlock(units.first(end), skipLeadingLf, atEnd);
        if (!visitNames(result, visit)) {
            return;
        }
        skipLeadingLf = units[end - 1] == Unit('\r');
        offset += end * sizeof(Unit);
        tally.recycle(std::move(result));
    }
}

} // namespace

void forEachNameInOrder(const InputFile& file, std::uint64_t fileSize, std::size_t markLength, LogEncoding encoding,
    const BlockTally& lineByLine, const std::function<bool(const std::u16string&)>& visit, const BlockProgress& onBlock)
{
    if (isUtf16(encoding)) {
        // An odd last byte is dropped.
        const std::uint64_t textEnd = markLength + (fileSize - markLength) / 2 * 2;
        readNames<char16_t>(file, textEnd, markLength, encoding == LogEncoding::Utf16LE, lineByLine, visit, onBlock);
    } else {
        readNames<std::uint8_t>(file, fileSize, markLength, true, lineByLine, visit, onBlock);
    }
}

} // namespace tally::detail
