#include "tally/tally_run.h"

#include "tally/rules/donation_line.h"
#include "tally/error.h"
#include "tally/plain/log_reader.h"
#include "tally/fast/block_pipeline.h"
#include "tally/io/input_file.h"
#include "tally/fast/legacy_table.h"
#include "tally/table/report_file.h"
#include "tally/text.h"
#include "tally/plain/text_decoder.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tally {

LineTally::LineTally(TallyTable& table, const EchoHandler& echo)
    : m_table(table)
    , m_echo(echo)
{
}

void LineTally::handleLine(std::u16string_view line)
{
    const BracketStep bracket = bracketStep(line);
    if (bracket.applied) {
        m_currentName.assign(bracket.name);
        m_currentRow = m_table.findOrAddName(bracket.name);
    }

    const std::optional<std::u16string_view> donation = donationStep(bracket.rest);
    if (!donation) {
        return;
    }
    m_echoLine.assign(m_currentName);
    m_echoLine += u">>";
    m_echoLine += *donation;
    m_echo(m_echoLine);

    const DonationParts parts = splitDonationText(*donation);
    const std::size_t column = m_table.findOrAddItem(parts.itemKey);
    const std::optional<std::int32_t> amount = parseAmount(parts.amountText);
    if (!amount) {
        throw Error(invalidAmountMessage(parts.amountText));
    }
    m_table.credit(currentRow(), column, *amount);
}

std::size_t LineTally::currentRow()
{
    // A donation before any bracketed line belongs to nobody named: it gets a row of its own
    // under the empty name rather than being credited to whoever happens to come first.
    if (!m_currentRow) {
        m_currentRow = m_table.findOrAddName(u"");
    }
    return *m_currentRow;
}

namespace {

// Decodes every line and applies the rules to it.
TallyTable tallyPlain(ByteSource& source, std::span<const char> head, const Codepage& codepage,
    const EchoHandler& echo, std::size_t blockSize)
{
    TallyTable table;
    LineTally lineTally(table, echo);
    const LineHandler onLine = [&](std::uint64_t lineNumber, std::u16string_view line) {
        try {
            lineTally.handleLine(line);
        } catch (Error& error) {
            error.setLine(lineNumber);
            throw;
        }
    };
    readLines(source, head, codepage, onLine, blockSize == 0 ? kDefaultBlockSize : blockSize);
    return table;
}

// How the fast path tallies a log, given how it starts: nullopt when it cannot, and the log
// takes the plain path (a legacy code page the fast path does not know well enough).
struct FastPath {
    LogEncoding encoding;
    std::size_t markLength;
    std::unique_ptr<detail::BlockTally> blockTally;
    std::size_t blockSize; // of a log that streams in; regular files go by ranges
    unsigned threads;
};

std::optional<FastPath> fastPathFor(std::span<const char> head, const Codepage& codepage, const TallyOptions& options)
{
    if (options.plainPath) {
        return std::nullopt;
    }
    const auto [encoding, markLength] = detectByteOrderMark(head);
    std::shared_ptr<const detail::LegacyTable> legacy;
    using Kind = detail::BlockTally::Kind;
    Kind kind = encoding == LogEncoding::Utf8 ? Kind::Utf8 : Kind::Utf16;
    if (encoding == LogEncoding::Legacy) {
        legacy = detail::LegacyTable::forCodepage(codepage);
        if (!legacy) {
            return std::nullopt;
        }
        kind = Kind::Legacy;
    }
    return FastPath {encoding, markLength,
        std::make_unique<detail::BlockTally>(kind, std::move(legacy), static_cast<bool>(options.utf8Echo)),
        options.blockSize == 0 ? detail::kFastBlockSize : options.blockSize,
        options.threads == 0 ? detail::defaultTallyThreads() : options.threads};
}

TallyTable tally(ByteSource& source, const Codepage& codepage, const EchoHandler& echo, const TallyOptions& options)
{
    // Enough of the start to recognise a byte-order mark.
    std::vector<char> head(kLongestByteOrderMark);
    std::size_t got = 0;
    while (got < head.size()) {
        const std::size_t more = source.read(std::span<char>(head).subspan(got));
        if (more == 0) {
            break;
        }
        got += more;
    }
    head.resize(got);

    const std::optional<FastPath> fast = fastPathFor(head, codepage, options);
    if (!fast) {
        if (options.utf8Echo) {
            const EchoHandler utf8 = [&](std::u16string_view line) {
                std::string bytes = toUtf8(line);
                bytes += '\n';
                options.utf8Echo(bytes);
            };
            return tallyPlain(source, head, codepage, utf8, options.blockSize);
        }
        return tallyPlain(source, head, codepage, echo, options.blockSize);
    }

    TallyTable table;
    detail::BlockMerger merger(table, echo, options.utf8Echo);
    detail::tallyBlocks(source, std::span<const char>(head).subspan(fast->markLength), fast->encoding, *fast->blockTally,
        merger, fast->blockSize, fast->threads);
    return table;
}

// The fast path over a regular file, read in ranges by the workers; nullopt, with nothing read,
// when the file is to be read as a stream instead.
std::optional<TallyTable> tallyRanges(
    const InputFile& file, const Codepage& codepage, const EchoHandler& echo, const TallyOptions& options)
{
    const std::optional<std::uint64_t> size = file.sizeForReadsAt();
    if (!size || *size == 0) {
        return std::nullopt;
    }
    std::vector<char> head(static_cast<std::size_t>(std::min<std::uint64_t>(*size, kLongestByteOrderMark)));
    file.readAt(0, head);
    const std::optional<FastPath> fast = fastPathFor(head, codepage, options);
    if (!fast) {
        return std::nullopt;
    }
    TallyTable table;
    const bool utf16 = fast->encoding == LogEncoding::Utf16LE || fast->encoding == LogEncoding::Utf16BE;
    if ((*size - fast->markLength) / (utf16 ? 2 : 1) > 0) {
        detail::BlockMerger merger(table, echo, options.utf8Echo);
        detail::tallyFileRanges(file, *size, fast->markLength, fast->encoding, *fast->blockTally, merger,
            options.blockSize == 0 ? detail::kFastRangeSize : options.blockSize, fast->threads, options.mapFile);
    }
    return table;
}

} // namespace

TallyTable tallyLogFile(const std::filesystem::path& path, const Codepage& codepage, const EchoHandler& echo,
    const TallyOptions& options)
{
    InputFile file(path);
    if (!options.plainPath) {
        if (std::optional<TallyTable> table = tallyRanges(file, codepage, echo, options)) {
            return std::move(*table);
        }
    }
    return tally(file, codepage, echo, options);
}

TallyTable tallyLogBytes(std::string_view bytes, const Codepage& codepage, const EchoHandler& echo,
    const TallyOptions& options)
{
    MemorySource source(bytes, options.blockSize == 0 ? SIZE_MAX : options.blockSize);
    return tally(source, codepage, echo, options);
}

void runTally(RunFrontEnd& frontEnd, const Codepage& codepage)
{
    const EchoHandler echo = [&frontEnd](std::u16string_view line) { frontEnd.appendEchoLine(line); };
    TallyOptions options;
    if (frontEnd.takesUtf8EchoLines()) {
        options.utf8Echo = [&frontEnd](std::string_view lines) { frontEnd.appendUtf8EchoLines(lines); };
    }
    TallyTable table;
    if (const std::optional<std::filesystem::path> log = frontEnd.chooseLogFile()) {
        table = tallyLogFile(*log, codepage, echo, options);
    }
    const std::vector<std::u16string> lines = buildReportLines(table);
    if (const std::optional<std::filesystem::path> report = frontEnd.chooseReportFile()) {
        writeReportFile(*report, lines, codepage);
    }
}

} // namespace tally
