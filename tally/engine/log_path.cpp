/*
 * Chooses between the plain path and the fast path for a log, and tallies a streamed log on the
 * one chosen. tallyStreamedLog() takes the first bytes from the source and fastPathFor() judges
 * the encoding by them; whichever path follows must be given those bytes along with the source,
 * which no longer holds them. Both paths add to the table and current name in Target, and both
 * turn credits into Donation calls when donations are listed.
 */
#include "tally/engine/log_path.h"

#include "tally/base/text.h"
#include "tally/base/thread_group.h"
#include "tally/codecs/legacy_table.h"
#include "tally/fast/block_pipeline.h"
#include "tally/plain/line_tally.h"
#include "tally/plain/log_reader.h"
#include "tally/rules/log_encoding.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tally::detail {

namespace {

// Decodes every line and applies the rules to it.
void tallyOnPlainPath(ByteSource& source, std::span<const char> head, const Codepage& codepage, const EchoHandler& echo,
    std::size_t readBytes, std::size_t longLineUnits, Target target, const DonationHandler& onDonation)
{
    // The credit handler is not told the line, so the number is kept here and set before each line
    // is handled.
    std::uint64_t lineNow = 0;
    CreditHandler onCredit;
    if (onDonation) {
        onCredit = [&](std::size_t row, std::size_t column, std::int64_t amount) {
            onDonation(Donation { target.log, lineNow, row, column, amount });
        };
    }
    LineTally lineTally(target.table, target.current, echo, std::move(onCredit));
    // Sets the line number before the rules run, since a credit may be reported while they do. An
    // Error leaving them is given the line's number and rethrown as the same object.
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
    // A line handed over in steps is numbered, and its errors marked, just as one handed over
    // whole.
    LongLineLimit longLines { longLineUnits, [&](std::uint64_t lineNumber, LineSteps& steps) {
                                 numbered(lineNumber, [&] { lineTally.handleSteps(steps); });
                             } };
    readLines(source, head, codepage, onLine, readBytes == 0 ? kDefaultReadBytes : readBytes, longLines);
}

std::size_t longLineUnits(const TallyOptions& options)
{
    return options.tuning.longLineUnits == 0 ? kLongLineUnits : options.tuning.longLineUnits;
}

} // namespace

// size is that of the whole log where it is known beforehand. Reading::SearchFirst: the log can be
// read again from its start, to find the order of its names (see placeNames()).
std::optional<FastPath> fastPathFor(std::span<const char> head, const Codepage& codepage, const TallyOptions& options,
    std::optional<std::uint64_t> size, Reading reading)
{
    if (options.tuning.plainPath) {
        return std::nullopt;
    }
    const auto [encoding, markLength] = detectByteOrderMark(head);
    std::shared_ptr<const detail::LegacyTable> legacy;
    using Kind = detail::BlockTally::Kind;
    // For a legacy log Utf16 is a placeholder, replaced below once the code page's table is there.
    Kind kind = encoding == LogEncoding::Utf8 ? Kind::Utf8 : Kind::Utf16;
    if (encoding == LogEncoding::Legacy) {
        const std::uint64_t small
            = options.tuning.smallLegacyLogBytes == 0 ? kSmallLegacyLogBytes : options.tuning.smallLegacyLogBytes;
        // Asked before the table is fetched, because learning one means decoding every high byte
        // before every byte, 128 * 256 pairs, which a small log would not repay. A log of unknown
        // size is not held to be small, and one of exactly the limit goes on to the table.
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
    // Without options.echo nothing is echoed, even if utf8Echo is set; with both, the UTF-8 form
    // wins.
    const Echoes echoes = !options.echo ? Echoes::None : options.utf8Echo ? Echoes::Utf8 : Echoes::Utf16;
    const std::size_t longLines = longLineUnits(options);
    // Lines are counted for the donations only when they are listed.
    using Wanted = detail::BlockTally::Wanted;
    const Wanted wanted = options.onDonation ? Wanted::EverythingAndLines : Wanted::Everything;
    // legacy is copied here, not moved, as the tally of names below may need it too. It stays null
    // for Unicode logs.
    FastPath fast { encoding, markLength,
        std::make_unique<detail::BlockTally>(kind, legacy, echoes, reading, longLines, wanted),
        options.threads == 0 ? detail::usefulThreads() : options.threads, nullptr };
    // The names are found by reading the log a second time, so this tally echoes nothing: the
    // lines would otherwise be echoed twice. It goes line by line whatever reading was asked for.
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
    // A source may give fewer bytes than asked for, as a pipe does, so reading goes on until the
    // head is full or a read gives nothing. A log shorter than the head leaves it cut to what
    // came, possibly empty.
    while (got < head.size()) {
        const std::size_t more = source.read(std::span<char>(head).subspan(got));
        if (more == 0) {
            break;
        }
        got += more;
    }
    head.resize(got);

    // The reading is left at LineByLine: a stream cannot be read again to put its names in order.
    const std::optional<FastPath> fast = fastPathFor(head, codepage, options, size);
    // With a known size and no tuning, the buffer is one byte larger than the log, within limits:
    // 100 bytes get 4096, 10,000 bytes get 10,001. The head is passed on whole, byte-order mark
    // included.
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
            // The plain path hands out UTF-16 lines, so each is converted here and given its line
            // end. The bytes last for the length of the call.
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
    // The mark is cut off, but the rest of the head is log text and must come before what the
    // source still holds. After a three-byte UTF-8 mark, the text starts at the head's fourth
    // byte.
    detail::tallyStreamBlocks(source, std::span<const char>(head).subspan(fast->markLength), fast->encoding,
        *fast->blockTally, merger,
        options.tuning.blockBytes == 0 ? detail::kStreamBlockBytes : options.tuning.blockBytes, fast->threads);
    merger.finish();
}

} // namespace tally::detail
