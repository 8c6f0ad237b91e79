#include "tally/engine/log_tally.h"

#include "tally/base/error.h"
#include "tally/base/text.h"
#include "tally/base/thread_group.h"
#include "tally/codecs/legacy_table.h"
#include "tally/fast/block_pipeline.h"
#include "tally/fast/merge/name_order.h"
#include "tally/io/input_file.h"
#include "tally/plain/line_tally.h"
#include "tally/plain/log_reader.h"
#include "tally/rules/log_encoding.h"
#include "tally/table/detail_rows.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace tally {

namespace {

// Where a log's tally goes: the run's table, and the current name it goes on with; which log of the
// run it is, for the donations listed.
struct Target {
    TallyTable& table;
    CurrentName& current;
    std::size_t log = 0;
};

// A log read through the run's block hook: before each read it is told how far the log has come,
// and may end the tally there.
class WatchedSource : public ByteSource {
public:
    WatchedSource(ByteSource& source, const TallyOptions& options, std::optional<std::uint64_t> size)
        : m_source(source)
        , m_onBlock(options.onBlock)
        , m_size(size.value_or(0))
    {
    }

    std::size_t read(std::span<char> buffer) override
    {
        m_onBlock(m_read, m_size);
        const std::size_t got = m_source.read(buffer);
        m_read += got;
        return got;
    }

private:
    ByteSource& m_source;
    const std::function<void(std::uint64_t, std::uint64_t)>& m_onBlock;
    std::uint64_t m_size;
    std::uint64_t m_read = 0;
};

// Decodes every line and applies the rules to it.
void tallyOnPlainPath(ByteSource& source, std::span<const char> head, const Codepage& codepage, const EchoHandler& echo,
    std::size_t readBytes, std::size_t longLineUnits, Target target, const DonationHandler& onDonation)
{
    std::uint64_t lineNow = 0;
    CreditHandler onCredit;
    if (onDonation) {
        onCredit = [&](std::size_t row, std::size_t column, std::int64_t amount) {
            onDonation(Donation { target.log, lineNow, row, column, amount });
        };
    }
    LineTally lineTally(target.table, target.current, echo, std::move(onCredit));
    const auto numbered = [&lineNow](std::uint64_t lineNumber, const auto& handle) {
        lineNow = lineNumber;
        try {
            handle();
        } catch (Error& error) {
            error.setLine(lineNumber);
            throw;
        }
    };
    const LineHandler onLine = [&](std::uint64_t lineNumber, std::u16string_view line) {
        numbered(lineNumber, [&] { lineTally.handleLine(line); });
    };
    LongLineLimit longLines { longLineUnits, [&](std::uint64_t lineNumber, LineSteps& steps) {
                                 numbered(lineNumber, [&] { lineTally.handleSteps(steps); });
                             } };
    readLines(source, head, codepage, onLine, readBytes == 0 ? kDefaultReadBytes : readBytes, longLines);
}

std::size_t longLineUnits(const TallyOptions& options)
{
    return options.tuning.longLineUnits == 0 ? kLongLineUnits : options.tuning.longLineUnits;
}

// How the fast path tallies a log, given how it starts: nullopt when it cannot, and the log
// takes the plain path (a legacy code page the fast path does not know well enough).
struct FastPath {
    LogEncoding encoding;
    std::size_t markLength;
    std::unique_ptr<detail::BlockTally> blockTally;
    unsigned threads;
    // When blockTally searches first: a BlockTally that lists every name, to find their order.
    std::unique_ptr<detail::BlockTally> nameTally;
};

using Reading = detail::BlockTally::Reading;

// size is that of the whole log where it is known beforehand. Reading::SearchFirst: the log can be
// read again from its start, to find the order of its names (see placeNames()).
std::optional<FastPath> fastPathFor(std::span<const char> head, const Codepage& codepage, const TallyOptions& options,
    std::optional<std::uint64_t> size, Reading reading = Reading::LineByLine)
{
    if (options.tuning.plainPath) {
        return std::nullopt;
    }
    const auto [encoding, markLength] = detectByteOrderMark(head);
    std::shared_ptr<const detail::LegacyTable> legacy;
    using Kind = detail::BlockTally::Kind;
    Kind kind = encoding == LogEncoding::Utf8 ? Kind::Utf8 : Kind::Utf16;
    if (encoding == LogEncoding::Legacy) {
        const std::uint64_t small
            = options.tuning.smallLegacyLogBytes == 0 ? kSmallLegacyLogBytes : options.tuning.smallLegacyLogBytes;
        if (size && *size < small) {
            return std::nullopt;
        }
        legacy = detail::LegacyTable::forCodepage(codepage);
        if (!legacy) {
            return std::nullopt;
        }
        kind = Kind::Legacy;
    }
    using Echoes = detail::BlockTally::Echoes;
    const Echoes echoes = !options.echo ? Echoes::None : options.utf8Echo ? Echoes::Utf8 : Echoes::Utf16;
    const std::size_t longLines = longLineUnits(options);
    // Lines are counted for the donations only when they are listed.
    using Wanted = detail::BlockTally::Wanted;
    const Wanted wanted = options.onDonation ? Wanted::EverythingAndLines : Wanted::Everything;
    FastPath fast { encoding, markLength,
        std::make_unique<detail::BlockTally>(kind, legacy, echoes, reading, longLines, wanted),
        options.threads == 0 ? detail::usefulThreads() : options.threads, nullptr };
    if (fast.blockTally->searchesFirst()) {
        fast.nameTally = std::make_unique<detail::BlockTally>(kind, std::move(legacy), Echoes::None,
            Reading::LineByLine, longLines, detail::BlockTally::Wanted::NamesOnly);
    }
    return fast;
}

void tallyStreamedLog(ByteSource& source, const Codepage& codepage, const EchoHandler& echo,
    const TallyOptions& options, Target target, std::optional<std::uint64_t> size)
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

    const std::optional<FastPath> fast = fastPathFor(head, codepage, options, size);
    if (!fast) {
        // A small log needs no megabyte of buffer, whose pages would cost more than reading it.
        const std::size_t readBytes = options.tuning.readBytes != 0 ? options.tuning.readBytes
            : size ? static_cast<std::size_t>(std::clamp<std::uint64_t>(*size + 1, 4096, kDefaultReadBytes))
                   : kDefaultReadBytes;
        if (!options.echo) {
            tallyOnPlainPath(
                source, head, codepage, [](std::u16string_view) {}, readBytes, longLineUnits(options), target,
                options.onDonation);
            return;
        }
        if (options.utf8Echo) {
            const EchoHandler utf8 = [&](std::u16string_view line) {
                std::string bytes = toUtf8(line);
                bytes += '\n';
                options.utf8Echo(bytes);
            };
            tallyOnPlainPath(
                source, head, codepage, utf8, readBytes, longLineUnits(options), target, options.onDonation);
            return;
        }
        tallyOnPlainPath(source, head, codepage, echo, readBytes, longLineUnits(options), target, options.onDonation);
        return;
    }

    // A stream's names are met in order: its rows are final as its blocks are merged.
    detail::BlockMerger::OnCredit onCredit;
    if (options.onDonation) {
        onCredit = [&](std::uint64_t line, std::size_t row, std::size_t column, std::int64_t amount) {
            options.onDonation(Donation { target.log, line, row, column, amount });
        };
    }
    detail::BlockMerger merger(target.table, target.current, echo, options.utf8Echo, std::move(onCredit));
    detail::tallyStreamBlocks(source, std::span<const char>(head).subspan(fast->markLength), fast->encoding,
        *fast->blockTally, merger,
        options.tuning.blockBytes == 0 ? detail::kStreamBlockBytes : options.tuning.blockBytes, fast->threads);
    merger.finish();
}

} // namespace

// A log tallied by searching for the phrase first, whose names were not all met in order: the
// rows it added are put in the order of their names once the tally is known, and, when another
// log follows, every name it met is given a row in that order.
struct JoinedLogs::PendingNames {
    std::unique_ptr<InputFile> file;
    std::uint64_t size;
    FastPath fast;
    std::size_t firstRow; // the first row the log added
    std::optional<std::size_t> carriedRow;
    // Its donations, when they are listed, with the rows they had when merged: told once the rows
    // are final. newRows: where placing the names moved each of those rows (empty: nowhere).
    DetailRows donations;
    std::vector<std::size_t> newRows;

    // Notes where placing the names moved the rows.
    void rowsMoved(const std::vector<std::size_t>& moved)
    {
        if (newRows.empty()) {
            newRows = moved;
            return;
        }
        for (std::size_t& row : newRows) {
            row = moved[row];
        }
    }
};

namespace {

// Puts the rows that a log tallied search-first added in the order in which their names first
// stand on a bracketed line of it, spelt as there. The log is read from its start until each of
// them is met, or, with Rows::OfEveryName, to its end, every name met then getting a row (another
// log follows, whose rows come after all of them).
enum class Rows { OfTheLog, OfEveryName };
void placeNames(JoinedLogs::PendingNames& log, Target target, Rows rows,
    const std::function<void(std::uint64_t, std::uint64_t)>& onBlock)
{
    const bool everyName = rows == Rows::OfEveryName;
    TallyTable& table = target.table;
    // The names in the order met. Mostly they are met in the order of their rows and spelt as
    // there: then none is copied (a name may be megabytes long) and the rows stay as they are.
    std::vector<std::u16string> order;
    std::size_t inPlace = 0; // names met so far that are rows firstRow on, in order and spelt as there
    bool rowsInPlace = true;
    const auto meet = [&](const std::u16string& name, std::optional<std::size_t> row) {
        if (rowsInPlace && row && *row == log.firstRow + inPlace && table.names()[*row] == name) {
            ++inPlace;
            return;
        }
        if (rowsInPlace) {
            rowsInPlace = false;
            for (std::size_t k = 0; k < inPlace; ++k) {
                order.push_back(table.names()[log.firstRow + k]);
            }
        }
        order.push_back(name);
    };
    // Which of the log's rows have been met, by row: a name with a row is matched through the
    // table, which knows its spellings, rather than folded once more.
    std::vector<char> placed(table.names().size() - log.firstRow, false);
    FoldedList metWithoutRow; // names of chat alone, when every name is placed
    std::size_t left = placed.size();
    if (log.carriedRow) {
        // Donations before any bracketed line came first.
        meet(std::u16string(), log.carriedRow);
        placed[*log.carriedRow - log.firstRow] = true;
        --left;
    }
    if (left == 0 && !everyName) {
        return;
    }
    const auto visit = [&](const std::u16string& name) {
        const std::optional<std::size_t> row = table.findName(name);
        if (!row) {
            const std::size_t known = metWithoutRow.entries().size();
            if (everyName && metWithoutRow.findOrAdd(name) == known) {
                meet(name, std::nullopt);
            }
            return true;
        }
        if (*row < log.firstRow || placed[*row - log.firstRow]) {
            return true; // a row of an earlier log, placed then, or met earlier in this log
        }
        placed[*row - log.firstRow] = true;
        meet(name, row);
        --left;
        return everyName || left > 0;
    };
    // The log has been read once already: its progress stays full while the names are read again.
    detail::BlockProgress progress;
    if (onBlock) {
        progress = [&](std::uint64_t, std::uint64_t) { onBlock(log.size, log.size); };
    }
    detail::forEachNameInOrder(
        *log.file, log.size, log.fast.markLength, log.fast.encoding, *log.fast.nameTally, visit, progress);
    // Every row the log added stands on one of its bracketed lines: a row read again and not met
    // means bytes that are not those the tally read.
    if (left > 0) {
        throw log.file->changedError();
    }
    if (rowsInPlace) {
        return; // rows not met keep their places after those met, as they are
    }
    const std::vector<std::size_t> newRows = table.placeNames(log.firstRow, order);
    if (target.current.row) {
        target.current.row = newRows[*target.current.row];
    }
    if (log.donations.size() > 0) {
        log.rowsMoved(newRows);
    }
}

// The fast path over a regular file, read in ranges by the workers; false, with nothing read,
// when the file is to be read as a stream instead. pending: set when the log was tallied search
// first, for its names to be placed.
bool tryFileRanges(std::unique_ptr<InputFile>& fileOwner, const Codepage& codepage, const EchoHandler& echo,
    const TallyOptions& options, Target target, std::unique_ptr<JoinedLogs::PendingNames>& pending)
{
    const InputFile& file = *fileOwner;
    const std::optional<std::uint64_t> size = file.sizeForReadsAt();
    if (!size || *size == 0) {
        return false;
    }
    std::vector<char> head(static_cast<std::size_t>(std::min<std::uint64_t>(*size, kLongestByteOrderMark)));
    file.readAt(0, head);
    std::optional<FastPath> fast = fastPathFor(head, codepage, options, size, Reading::SearchFirst);
    if (!fast) {
        return false;
    }
    if ((*size - fast->markLength) / (isUtf16(fast->encoding) ? 2 : 1) == 0) {
        return true;
    }
    const std::size_t firstRow = target.table.names().size();
    // The rows of the donations may move when the names are placed: they are held until then.
    DetailRows donations;
    detail::BlockMerger::OnCredit onCredit;
    if (options.onDonation) {
        onCredit = [&](std::uint64_t line, std::size_t row, std::size_t column, std::int64_t amount) {
            donations.add({ target.log, line, row, column, amount });
        };
    }
    detail::BlockMerger merger(target.table, target.current, echo, options.utf8Echo, std::move(onCredit));
    // A search reads each range into a buffer: see kSearchRangeBytes.
    const bool searches = fast->blockTally->searchesFirst();
    const std::size_t rangeBytes = options.tuning.rangeBytes != 0 ? options.tuning.rangeBytes
        : searches                                                ? detail::kSearchRangeBytes
                                                                  : detail::kRangeBytes;
    detail::tallyFileRanges(file, *size, fast->markLength, fast->encoding, *fast->blockTally, merger, rangeBytes,
        fast->threads, options.onBlock);
    merger.finish();
    file.checkUnchanged();
    if (fast->nameTally) {
        // The names the search numbered (as long as the log's longest line, it may be) are done
        // with: only the tally that lists names is read again.
        fast->blockTally.reset();
        pending = std::make_unique<JoinedLogs::PendingNames>(JoinedLogs::PendingNames {
            std::move(fileOwner), *size, std::move(*fast), firstRow, merger.carriedRow(), std::move(donations), {} });
        placeNames(*pending, target, Rows::OfTheLog, options.onBlock);
        return true;
    }
    donations.forEach([&](const DetailRow& row) {
        options.onDonation(Donation { row.log, row.line, row.row, row.column, row.amount });
    });
    return true;
}

} // namespace

JoinedLogs::JoinedLogs(const Codepage& codepage, EchoHandler echo, TallyOptions options)
    : m_codepage(codepage)
    , m_echo(std::move(echo))
    , m_options(std::move(options))
{
}

JoinedLogs::~JoinedLogs() = default;

void JoinedLogs::placeEveryName()
{
    if (m_pending) {
        placeNames(*m_pending, { m_table, m_current }, Rows::OfEveryName, m_options.onBlock);
        tellHeldDonations();
        m_pending.reset();
    }
}

void JoinedLogs::tellHeldDonations()
{
    const std::vector<std::size_t>& newRows = m_pending->newRows;
    m_pending->donations.forEach([&](const DetailRow& row) {
        const std::size_t placed = newRows.empty() ? row.row : newRows[row.row];
        m_options.onDonation(Donation { row.log, row.line, placed, row.column, row.amount });
    });
    m_pending->donations = DetailRows();
}

TallyTable JoinedLogs::takeTable()
{
    // The last log's names are placed: its rows are final.
    if (m_pending) {
        tellHeldDonations();
    }
    return std::move(m_table);
}

void JoinedLogs::addFile(const std::filesystem::path& path)
{
    placeEveryName();
    auto file = std::make_unique<InputFile>(path);
    if (!m_options.tuning.plainPath
        && tryFileRanges(file, m_codepage, m_echo, m_options, { m_table, m_current, m_logs }, m_pending)) {
        ++m_logs;
        return;
    }
    addStream(*file, file->sizeForReadsAt());
    file->checkUnchanged();
}

void JoinedLogs::addStream(ByteSource& source, std::optional<std::uint64_t> size)
{
    const Target target { m_table, m_current, m_logs++ };
    if (!m_options.onBlock) {
        tallyStreamedLog(source, m_codepage, m_echo, m_options, target, size);
        return;
    }
    WatchedSource watched(source, m_options, size);
    tallyStreamedLog(watched, m_codepage, m_echo, m_options, target, size);
}

} // namespace tally
