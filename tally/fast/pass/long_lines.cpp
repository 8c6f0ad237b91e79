#include "tally/fast/pass/long_lines.h"

#include "tally/base/text.h"
#include "tally/base/utf8_decoder.h"
#include "tally/rules/donation_line.h"
#include "tally/rules/line_ends.h"

#include <algorithm>

namespace tally::detail {

template <class Unit> typename LongLineDecoder<Unit>::Fed LongLineDecoder<Unit>::feed(std::span<const Unit> units)
{
    const std::size_t n = units.size();
    std::size_t i = 0;
    if (m_afterReturn && n > 0) {
        m_afterReturn = false;
        i = units[0] == Unit('\n') ? 1 : 0;
    }
    while (i < n) {
        std::size_t end = i;
        while (end < n && !endsLine(units[end])) {
            ++end;
        }
        if (end == n) {
            const std::size_t done = decode(units.data(), i, n, -1, true);
            m_pending |= done > i;
            return { done, false };
        }
        const std::size_t done = decode(units.data(), i, end, static_cast<int>(units[end]), false);
        m_pending |= done > i;
        if (done > end) {
            i = done; // a lead byte took the line end: no line ends there
            continue;
        }
        const Unit lineEnd = units[end];
        // A NUL right after a line end ends the log without another line.
        if (!endsLog(lineEnd) || m_pending) {
            m_lines.push_back(m_line.finish());
        }
        m_pending = false;
        m_endedLog = endsLog(lineEnd);
        m_afterReturn = lineEnd == Unit('\r');
        return { end + 1, true };
    }
    return { n, false };
}

template <class Unit> void LongLineDecoder<Unit>::finish(std::span<const Unit> rest)
{
    if (m_endedLog) {
        return;
    }
    std::size_t i = 0;
    if (m_afterReturn && !rest.empty()) {
        m_afterReturn = false;
        i = rest[0] == Unit('\n') ? 1 : 0;
    }
    while (i < rest.size()) {
        const Fed fed = feed(rest.subspan(i));
        if (!fed.lineEnded) {
            // The last units, whatever follows them: the end of the log.
            decode(rest.data(), i + fed.taken, rest.size(), -1, false);
            m_pending |= i + fed.taken < rest.size();
            break;
        }
        i += fed.taken;
        if (m_endedLog) {
            return;
        }
    }
    if (m_pending) {
        m_lines.push_back(m_line.finish());
        m_pending = false;
    }
}

template class LongLineDecoder<std::uint8_t>;
template class LongLineDecoder<char16_t>;

namespace {

// Units decoded at a time.
constexpr std::size_t kPieceUnits = 1 << 16;

class Utf16LongLines final : public LongLineDecoder<char16_t> {
public:
    using LongLineDecoder::LongLineDecoder;

private:
    std::size_t decode(const char16_t* units, std::size_t begin, std::size_t end, int, bool) override
    {
        m_line.feed(std::u16string_view(units + begin, end - begin));
        return end;
    }
};

class Utf8LongLines final : public LongLineDecoder<std::uint8_t> {
public:
    using LongLineDecoder::LongLineDecoder;

private:
    std::size_t decode(const std::uint8_t* units, std::size_t begin, std::size_t end, int, bool hold) override
    {
        if (m_line.settled()) {
            return end; // no byte of UTF-8 takes a line end
        }
        std::size_t stop = end;
        if (hold) {
            // Cut before the last byte that may start a sequence, should the sequence go on in the
            // units to come; a sequence is at most four bytes, and no sequence runs across ASCII.
            for (std::size_t p = end; p > begin && p + 4 > end; --p) {
                const std::uint8_t b = units[p - 1];
                if (b < 0x80) {
                    break;
                }
                if (b >= 0xC0) {
                    stop = p - 1;
                    break;
                }
            }
        }
        // A piece at a time, so that the decoded text takes little room however much is read at
        // once. A piece ends before a byte that starts a character (or is ASCII): no sequence runs
        // across one.
        for (std::size_t from = begin; from < stop && !m_line.settled();) {
            std::size_t to = stop;
            if (stop - from > kPieceUnits) {
                to = from + kPieceUnits;
                while (to > from && (units[to] & 0xC0) == 0x80) {
                    --to;
                }
                if (to == from) {
                    to = stop;
                }
            }
            m_text.clear();
            appendDecodedUtf8(units + from, to - from, m_text);
            m_line.feed(m_text);
            from = to;
        }
        return stop;
    }
};

class LegacyLongLines final : public LongLineDecoder<std::uint8_t> {
public:
    LegacyLongLines(const LegacyTable& table, bool namesOnly)
        : LongLineDecoder(namesOnly)
        , m_table(table)
    {
    }

private:
    std::size_t decode(const std::uint8_t* units, std::size_t begin, std::size_t end, int next, bool hold) override
    {
        if (m_line.settled() && !m_table.swallowsSeparators()) {
            return end; // no lead byte takes a line end
        }
        // Character by character, as the pass decodes a line: what a lead byte makes depends on the
        // byte after it, which may be the line end. A piece at a time, so that the decoded text
        // takes little room however much is read at once; a character may take the byte after
        // its piece.
        std::size_t i = begin;
        while (i < end) {
            const std::size_t pieceEnd = std::min(end, i + kPieceUnits);
            m_text.resize(2 * (pieceEnd - i) + 2);
            char16_t* out = m_text.data();
            bool held = false;
            while (i < pieceEnd) {
                if (i + 1 == end && hold && units[i] >= 0x80) {
                    held = true;
                    break;
                }
                i += m_table.decodeAt(units, i, i + 1 < end ? units[i + 1] : next, out);
            }
            m_text.resize(static_cast<std::size_t>(out - m_text.data()));
            m_line.feed(m_text);
            if (held) {
                break;
            }
        }
        return i;
    }

    const LegacyTable& m_table;
};

} // namespace

template <> std::unique_ptr<LongLineDecoder<std::uint8_t>> longLineDecoderFor(const BlockTally& tally)
{
    if (tally.kind() == BlockTally::Kind::Legacy) {
        return std::make_unique<LegacyLongLines>(*tally.legacyTable(), tally.namesOnly());
    }
    return std::make_unique<Utf8LongLines>(tally.namesOnly());
}

template <> std::unique_ptr<LongLineDecoder<char16_t>> longLineDecoderFor(const BlockTally& tally)
{
    return std::make_unique<Utf16LongLines>(tally.namesOnly());
}

namespace {

// The number of the name a long line sets, its name moved into the block.
std::uint32_t nameOfLongLine(BlockResult& result, LineSteps& line)
{
    if (result.sharedNames) {
        // A search's block: its names are the log's numbers.
        const auto* key = reinterpret_cast<const std::uint8_t*>(line.name.data());
        return result.sharedNames
            ->findOrAdd(true, key, line.name.size() * sizeof(char16_t),
                [&](std::u16string& spelling) { spelling = std::move(line.name); })
            .first;
    }
    result.names.push_back(std::move(line.name));
    return static_cast<std::uint32_t>(result.names.size() - 1);
}

// The echo line of a long line's donation text, as the pass's donate() makes it.
void echoLongDonation(BlockResult& result, std::optional<std::uint32_t> current, std::u16string_view text,
    std::uint64_t number, BlockTally::Echoes echoes)
{
    using Echoes = BlockTally::Echoes;
    const std::u16string* spelling = !current ? nullptr
        : result.sharedNames                  ? &result.sharedNames->spelling(*current)
                                              : &result.names[*current];
    const bool utf16Echo = echoes == Echoes::Utf16 || (echoes == Echoes::Utf8 && !current);
    if (utf16Echo) {
        // Room for the whole echo line at once: grown as it is appended, the room would double
        // past the text. Several lines in a row still take room in proportion.
        const std::size_t needed = result.echoes.size() + (current ? spelling->size() : 0) + text.size() + 3;
        if (needed > result.echoes.capacity()) {
            result.echoes.reserve(std::max(needed, result.echoes.capacity() / 2 * 3));
        }
    }
    if (echoes == Echoes::None) {
        // Nobody reads them.
    } else if (!current) {
        ++result.echoesWithoutName;
        result.appendEcho({}, text);
    } else if (echoes == Echoes::Utf8) {
        appendUtf8(result.echoesUtf8, *spelling);
        result.echoesUtf8 += ">>";
        appendUtf8(result.echoesUtf8, text);
        result.echoesUtf8 += '\n';
    } else {
        result.appendEcho(*spelling, text);
    }
    if (utf16Echo) {
        result.echoLineNumbers.push_back(number);
    }
}

} // namespace

template <class Unit> void appendLongLines(BlockResult& result, LongLineDecoder<Unit>& lines, BlockTally::Echoes echoes)
{
    if (result.endedLog || result.error) {
        return;
    }
    // As the pass's donate(): the name in effect, the echo line, the item and the credit. A long
    // line's name or item may be most of its megabytes: it is moved on rather than copied, and
    // what is done with is let go before the next line.
    std::optional<std::uint32_t> current = result.lastName;
    for (LineSteps& line : lines.lines()) {
        const std::uint64_t number = ++result.lines;
        if (line.applied) {
            current = nameOfLongLine(result, line);
            result.lastName = current;
        }
        line.name = std::u16string();
        if (!line.donation) {
            continue;
        }
        std::u16string text = std::move(*line.donation);
        line.donation.reset();
        echoLongDonation(result, current, text, number, echoes);
        const DonationValue donation = readDonationText(text);
        if (!donation.amount) {
            result.error.emplace(invalidAmountMessage(splitDonationText(text).amountText));
        }
        const auto found = std::find(result.items.begin(), result.items.end(), donation.itemKey);
        const auto item = static_cast<std::uint32_t>(found - result.items.begin());
        if (found == result.items.end()) {
            // The item is the text's start: the text becomes the item.
            text.resize(donation.itemKey.size());
            result.items.push_back(std::move(text));
        }
        if (result.error) {
            result.error->setLine(number);
            return;
        }
        const std::uint64_t name = current ? *current : kCarriedName;
        result.creditsCarriedName |= !current;
        result.cells.add((name << 32) | item, *donation.amount);
        if (result.numbersCredits) {
            result.creditLines.push_back(number);
        }
    }
    result.endedLog = lines.endedLog();
}

template void appendLongLines(BlockResult&, LongLineDecoder<std::uint8_t>&, BlockTally::Echoes);
template void appendLongLines(BlockResult&, LongLineDecoder<char16_t>&, BlockTally::Echoes);

} // namespace tally::detail
