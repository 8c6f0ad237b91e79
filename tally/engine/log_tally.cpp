#include "tally/engine/log_tally.h"

#include "tally/base/error.h"
#include "tally/base/text.h"
#include "tally/base/thread_group.h"
#include "tally/codecs/legacy_table.h"
#include "tally/engine/log_path.h"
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

using detail::FastPath;
using detail::fastPathFor;
using detail::Reading;
using detail::Target;
using detail::tallyStreamedLog;
using detail::WatchedSource;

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
