#include "tally/fast/block_tally.h"

#include "tally/rules/donation_line.h"
#include "tally/fast/raw_key_map.h"
#include "tally/text.h"
#include "tally/fast/utf8_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DONATION_TALLY_SSE2 1
#endif

namespace tally::detail {

namespace {

constexpr std::size_t npos = SIZE_MAX;

// Where, in a window of 64 units, stand the units the line rules care about: line ends (CR, LF,
// NUL), "[", "]", and the first two units of the donation phrase. One bit per unit.
template <class Unit>
class WindowMasks {
public:
    static constexpr std::size_t kWindow = 64;

    std::uint64_t lineEnds = 0;
    std::uint64_t opens = 0;
    std::uint64_t closes = 0;
    std::uint64_t anchors = 0;

    WindowMasks(const Unit* data, std::size_t size, Unit anchor0, Unit anchor1, bool hasAnchor)
        : m_data(data)
        , m_size(size)
        , m_anchor0(anchor0)
        , m_anchor1(anchor1)
        , m_hasAnchor(hasAnchor)
    {
    }

    // The first unit of the window.
    std::size_t base() const { return m_base; }

    // Makes the window the one holding position p.
    void moveTo(std::size_t p)
    {
        if (p - m_base < kWindow && m_valid) {
            return;
        }
        m_base = p - p % kWindow;
        m_valid = true;
#ifdef DONATION_TALLY_SSE2
        // The anchor test reads one unit past the window.
        if (m_base + kWindow + 1 <= m_size) {
            lineEnds = opens = closes = anchors = 0;
            for (std::size_t k = 0; k < kWindow; k += kLanes) {
                simdMasks(m_base + k, k);
            }
            return;
        }
#endif
        lineEnds = opens = closes = anchors = 0;
        const std::size_t end = std::min(m_base + kWindow, m_size);
        for (std::size_t i = m_base; i < end; ++i) {
            const Unit u = m_data[i];
            const std::uint64_t bit = std::uint64_t {1} << (i - m_base);
            lineEnds |= u == '\n' || u == '\r' || u == 0 ? bit : 0;
            opens |= u == '[' ? bit : 0;
            closes |= u == ']' ? bit : 0;
            anchors |= m_hasAnchor && u == m_anchor0 && i + 1 < m_size && m_data[i + 1] == m_anchor1 ? bit : 0;
        }
    }

private:
#ifdef DONATION_TALLY_SSE2
    static constexpr std::size_t kLanes = 16 / sizeof(Unit);

    static __m128i equal(__m128i v, Unit u)
    {
        if constexpr (sizeof(Unit) == 1) {
            return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(u)));
        } else {
            return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(u)));
        }
    }

    static std::uint64_t bits(__m128i hits)
    {
        if constexpr (sizeof(Unit) == 1) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
        } else {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(hits, _mm_setzero_si128())));
        }
    }

    void simdMasks(std::size_t at, std::size_t shift)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_data + at));
        lineEnds |= bits(_mm_or_si128(_mm_or_si128(equal(v, '\n'), equal(v, '\r')), equal(v, 0))) << shift;
        opens |= bits(equal(v, '[')) << shift;
        closes |= bits(equal(v, ']')) << shift;
        if (m_hasAnchor) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_data + at + 1));
            anchors |= bits(_mm_and_si128(equal(v, m_anchor0), equal(w, m_anchor1))) << shift;
        }
    }
#endif

    const Unit* m_data;
    std::size_t m_size;
    Unit m_anchor0;
    Unit m_anchor1;
    bool m_hasAnchor;
    std::size_t m_base = 0;
    bool m_valid = false;
};

// Bits from position from (0 to 64) on.
inline std::uint64_t bitsFrom(std::size_t from)
{
    return from >= 64 ? 0 : ~std::uint64_t {0} << from;
}

// How the units of one kind of log turn into UTF-16.
struct Utf8Codec {
    using Unit = std::uint8_t;
    static constexpr bool kAmbiguous = false; // "[", "]" and the phrase are always what they seem
    bool isLead(Unit) const { return false; }
    bool bracketTextIsWhole(const Unit*, std::size_t, std::size_t) const { return true; }
    void decode(const Unit* text, std::size_t begin, std::size_t end, int, std::u16string& out) const
    {
        appendDecodedUtf8(text + begin, end - begin, out);
    }
};

struct Utf16Codec {
    using Unit = char16_t;
    static constexpr bool kAmbiguous = false;
    bool isLead(Unit) const { return false; }
    bool bracketTextIsWhole(const Unit*, std::size_t, std::size_t) const { return true; }
    void decode(const Unit* text, std::size_t begin, std::size_t end, int, std::u16string& out) const
    {
        out.append(text + begin, text + end);
    }
};

struct LegacyCodec {
    using Unit = std::uint8_t;
    static constexpr bool kAmbiguous = true; // a stray lead byte can swallow the "[" or "]" after it
    const LegacyTable* table;

    bool isLead(Unit b) const { return table->isLead(b); }

    // Walks the characters from begin, a character boundary, and tells whether one ends exactly at
    // end, so that the unit at end is a character of its own and not the second byte of a pair.
    bool bracketTextIsWhole(const Unit* text, std::size_t begin, std::size_t end) const
    {
        std::size_t i = begin;
        while (i < end) {
            i += table->isLead(text[i]) && table->takesPair(text[i], text[i + 1]) ? 2 : 1;
        }
        return i == end;
    }

    // next: the unit after end, or -1 at the end of the log.
    void decode(const Unit* text, std::size_t begin, std::size_t end, int next, std::u16string& out) const
    {
        // Written through a pointer into room made up front: at most two units a byte.
        const std::size_t start = out.size();
        out.resize(start + 2 * (end - begin));
        char16_t* p = out.data() + start;
        std::size_t i = begin;
        while (i < end) {
            i += table->decodeAt(text, i, i + 1 < end ? text[i + 1] : next, p);
        }
        out.resize(static_cast<std::size_t>(p - out.data()));
    }
};

// The tally of one block: the line state machine over the scanner's events.
template <class Codec>
class BlockPass {
public:
    using Unit = typename Codec::Unit;

    BlockPass(const Codec& codec, std::basic_string_view<Unit> phrase, const Unit* data, std::size_t size,
        bool utf8Echoes)
        : m_utf8Echoes(utf8Echoes)
        , m_codec(codec)
        , m_phrase(phrase)
        , m_data(data)
        , m_size(size)
    {
    }

    BlockResult run(bool skipLeadingLf, bool atEnd)
    {
        scan(skipLeadingLf, atEnd);
        m_result.echoesUtf8.resize(m_echoesUtf8Size);
        return std::move(m_result);
    }

private:
    void scan(bool skipLeadingLf, bool atEnd)
    {
        const bool hasAnchor = m_phrase.size() >= 2;
        WindowMasks<Unit> window(
            m_data, m_size, hasAnchor ? m_phrase[0] : Unit(), hasAnchor ? m_phrase[1] : Unit(), hasAnchor);
        std::size_t lineStart = skipLeadingLf && m_size > 0 && m_data[0] == '\n' ? 1 : 0; // a CR LF cut in two
        std::size_t scanFrom = lineStart; // the line is scanned up to here
        LineEvents line;
        while (scanFrom < m_size) {
            window.moveTo(scanFrom);
            const std::size_t base = window.base();
            const std::uint64_t from = bitsFrom(scanFrom - base);
            const std::uint64_t ends = window.lineEnds & from;
            // The marks of this line within the window: up to its end, or to the window's end
            // (without a line end, the lowest-bit mask minus one is all ones).
            const std::uint64_t range = from & ((ends & (0 - ends)) - 1);
            if ((window.opens | window.closes | window.anchors) & range) {
                noteMarks(line, lineStart, base, window.opens & range, window.closes & range, window.anchors & range);
            }
            if (!ends) {
                scanFrom = base + WindowMasks<Unit>::kWindow;
                continue;
            }
            const std::size_t p = base + static_cast<std::size_t>(std::countr_zero(ends));
            const Unit u = m_data[p];
            if (u == 0 && p == lineStart) {
                m_result.endedLog = true; // nothing but the NUL remains: no further line
                return;
            }
            if (!finishLine(line, lineStart, p, u)) {
                return;
            }
            if (u == 0) {
                m_result.endedLog = true;
                return;
            }
            line = LineEvents();
            lineStart = u == '\r' && p + 1 < m_size && m_data[p + 1] == '\n' ? p + 2 : p + 1;
            scanFrom = lineStart;
        }
        if (lineStart < m_size && atEnd) {
            finishLine(line, lineStart, m_size, -1);
        }
    }

    struct LineEvents {
        std::size_t open = npos;       // first "["
        std::size_t closeAfter = npos; // first "]" after it
        bool closeBefore = false;      // a "]" before any "["
        std::size_t phraseAny = npos;
        std::size_t phraseAfterOpen = npos;
        bool ambiguous = false;        // the bytes alone cannot tell what the decoded line holds
    };

    // A legacy lead byte right before p may have taken the unit at p as its second byte.
    bool mayBeSwallowed(std::size_t lineStart, std::size_t p) const
    {
        return Codec::kAmbiguous && p > lineStart && m_codec.isLead(m_data[p - 1]);
    }

    // Notes the brackets and phrase anchors of a line found in one window, in the order they stand.
    void noteMarks(LineEvents& line, std::size_t lineStart, std::size_t base, std::uint64_t opens,
        std::uint64_t closes, std::uint64_t anchors)
    {
        const auto at = [base](std::uint64_t bits) { return base + static_cast<std::size_t>(std::countr_zero(bits)); };
        if (line.open == npos && opens) {
            const std::uint64_t first = opens & (0 - opens);
            line.open = at(first);
            line.ambiguous |= mayBeSwallowed(lineStart, line.open);
            // Closing brackets before it, then the first after it.
            for (std::uint64_t before = closes & (first - 1); before; before &= before - 1) {
                line.closeBefore = true;
                line.ambiguous |= mayBeSwallowed(lineStart, at(before));
            }
            closes &= ~(first - 1);
        }
        if (line.open == npos) {
            for (; closes; closes &= closes - 1) {
                line.closeBefore = true;
                line.ambiguous |= mayBeSwallowed(lineStart, at(closes));
            }
        } else if (line.closeAfter == npos && closes) {
            line.closeAfter = at(closes);
        }
        for (; anchors; anchors &= anchors - 1) {
            const std::size_t p = at(anchors);
            if (p + m_phrase.size() > m_size || !std::equal(m_phrase.begin(), m_phrase.end(), m_data + p)) {
                continue;
            }
            line.ambiguous |= mayBeSwallowed(lineStart, p);
            if (line.phraseAny == npos) {
                line.phraseAny = p;
            }
            if (line.open != npos && p > line.open && line.phraseAfterOpen == npos) {
                line.phraseAfterOpen = p;
            }
        }
    }

    // Handles the line [begin, end); next is its line end, or -1 at the end of the log. Returns
    // false when the line ended the run with an error.
    bool finishLine(const LineEvents& line, std::size_t begin, std::size_t end, int next)
    {
        // Most lines are chat: a name met before and no donation. They take no call.
        if (!line.ambiguous && line.phraseAny == npos) {
            if (line.open == npos) {
                ++m_result.lines;
                return true;
            }
            if (line.closeAfter != npos) {
                const std::optional<std::uint32_t> name
                    = m_rawNames.find(reinterpret_cast<const std::uint8_t*>(m_data + line.open + 1),
                        (line.closeAfter - line.open - 1) * sizeof(Unit));
                if (name) {
                    ++m_result.lines;
                    m_current = name;
                    m_result.lastName = name;
                    return true;
                }
            }
        }
        return finishOtherLine(line, begin, end, next);
    }

    [[gnu::noinline]] bool finishOtherLine(const LineEvents& line, std::size_t begin, std::size_t end, int next)
    {
        const std::uint64_t number = ++m_result.lines;
        const bool applies = line.open != npos && (line.closeAfter != npos || line.closeBefore);
        if (line.ambiguous) {
            return decodedLine(begin, end, next, number);
        }
        if (applies) {
            const std::size_t nameBegin = line.open + 1;
            const std::size_t nameEnd = line.closeAfter == npos ? nameBegin : line.closeAfter;
            const std::optional<std::uint32_t> name = rawName(nameBegin, nameEnd);
            if (!name) {
                return decodedLine(begin, end, next, number);
            }
            m_current = name;
        }
        const std::size_t phrase = applies ? line.phraseAfterOpen : line.phraseAny;
        if (phrase == npos) {
            return true;
        }
        // The donation text: between the first two apostrophes of the rest, less its last unit.
        // Apostrophes are never part of a character, so the bytes tell where they are.
        const std::size_t restBegin = applies ? line.open + 1 : begin;
        m_text.clear();
        const std::size_t first = find(restBegin, end, '\'');
        if (first != npos) {
            const std::size_t second = find(first + 1, end, '\'');
            if (second != npos) {
                m_codec.decode(m_data, first + 1, second, '\'', m_text);
                m_text.resize(m_text.empty() ? 0 : m_text.size() - 1);
            }
        }
        return donate(m_text, number);
    }

    // The slow way, for lines whose bytes are ambiguous: decode the whole line, apply the rules.
    bool decodedLine(std::size_t begin, std::size_t end, int next, std::uint64_t number)
    {
        m_line.clear();
        m_codec.decode(m_data, begin, end, next, m_line);
        const BracketStep bracket = bracketStep(m_line);
        if (bracket.applied) {
            m_current = decodedName(bracket.name);
        }
        const std::optional<std::u16string_view> donation = donationStep(bracket.rest);
        if (!donation) {
            return true;
        }
        m_text.assign(*donation);
        return donate(m_text, number);
    }

    bool donate(std::u16string_view text, std::uint64_t number)
    {
        if (!m_current) {
            ++m_result.echoesWithoutName;
            m_result.echoes += u">>";
            m_result.echoes += text;
            m_result.echoes += u'\n';
        } else if (m_utf8Echoes) {
            appendUtf8Echo(*m_current, text);
        } else {
            m_result.echoes += m_result.names[*m_current];
            m_result.echoes += u">>";
            m_result.echoes += text;
            m_result.echoes += u'\n';
        }
        if (!m_utf8Echoes || !m_current) {
            m_result.echoLineNumbers.push_back(number); // UTF-8 lines are handed on as they are
        }

        const DonationValue donation = readDonationText(text);
        const std::uint32_t item = itemNumber(donation.itemKey);
        if (!donation.amount) {
            m_result.error.emplace(invalidAmountMessage(splitDonationText(text).amountText));
            m_result.error->setLine(number);
            return false;
        }
        const std::uint64_t name = m_current ? *m_current : kCarriedName;
        m_result.creditsCarriedName |= !m_current;
        m_result.cells.add((name << 32) | item, *donation.amount);
        return true;
    }

    std::size_t find(std::size_t begin, std::size_t end, Unit u) const
    {
        if constexpr (sizeof(Unit) == 1) {
            const void* at = std::memchr(m_data + begin, u, end - begin);
            return at ? static_cast<std::size_t>(static_cast<const Unit*>(at) - m_data) : npos;
        } else {
            const Unit* at = std::find(m_data + begin, m_data + end, u);
            return at == m_data + end ? npos : static_cast<std::size_t>(at - m_data);
        }
    }

    // The name between a "[" at begin - 1 and a "]" at end, looked up by its bytes. nullopt when
    // that "]" turns out to be the second byte of a character, so the bytes are no guide.
    std::optional<std::uint32_t> rawName(std::size_t begin, std::size_t end)
    {
        const auto* key = reinterpret_cast<const std::uint8_t*>(m_data + begin);
        const std::size_t length = (end - begin) * sizeof(Unit);
        std::optional<std::uint32_t> number = m_rawNames.find(key, length);
        if (!number) {
            // Whether the "]" stands on its own depends on these bytes only: check once per name.
            if (!m_codec.bracketTextIsWhole(m_data, begin, end)) {
                return std::nullopt;
            }
            number = m_rawNames.findOrAdd(key, length, newNumber()).first;
            std::u16string name;
            m_codec.decode(m_data, begin, end, ']', name);
            addName(std::move(name));
        }
        m_result.lastName = number;
        return number;
    }

    std::uint32_t decodedName(std::u16string_view name)
    {
        const auto [number, added] = m_decodedNames.findOrAdd(
            reinterpret_cast<const std::uint8_t*>(name.data()), name.size() * sizeof(char16_t), newNumber());
        if (added) {
            addName(std::u16string(name));
        }
        m_result.lastName = number;
        return number;
    }

    void addName(std::u16string name)
    {
        m_result.names.push_back(std::move(name));
    }

    // Echo lines are many and short. They are written through a pointer into room that grows in
    // large steps, and trimmed when the block is done.
    void appendUtf8Echo(std::uint32_t name, std::u16string_view text)
    {
        const std::string_view nameUtf8 = utf8Name(name);
        std::string& out = m_result.echoesUtf8;
        const std::size_t most = nameUtf8.size() + 3 * text.size() + 3;
        if (out.size() - m_echoesUtf8Size < most) {
            out.resize(std::max(2 * out.size(), m_echoesUtf8Size + most + 4096));
        }
        char* p = std::copy(nameUtf8.begin(), nameUtf8.end(), out.data() + m_echoesUtf8Size);
        *p++ = '>';
        *p++ = '>';
        p = writeUtf8(p, text);
        *p++ = '\n';
        m_echoesUtf8Size = static_cast<std::size_t>(p - out.data());
    }

    // Made when the name first donates in the block: most names of a block never do. The names
    // lie end to end, so that the index stays small enough to stay in the cache.
    std::string_view utf8Name(std::uint32_t name)
    {
        if (m_utf8Names.size() <= name) {
            m_utf8Names.resize(m_result.names.size(), {kNotMade, 0});
        }
        Utf8Name& utf8 = m_utf8Names[name];
        if (utf8.at == kNotMade) {
            utf8.at = m_utf8NameBytes.size();
            appendUtf8(m_utf8NameBytes, m_result.names[name]);
            utf8.length = m_utf8NameBytes.size() - utf8.at;
        }
        return std::string_view(m_utf8NameBytes).substr(utf8.at, utf8.length);
    }

    std::uint32_t newNumber() const { return static_cast<std::uint32_t>(m_result.names.size()); }

    std::uint32_t itemNumber(std::u16string_view key)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
        const std::size_t length = key.size() * sizeof(char16_t);
        if (const std::optional<std::uint32_t> number = m_items.find(bytes, length)) {
            return *number;
        }
        const auto number = static_cast<std::uint32_t>(m_result.items.size());
        m_items.findOrAdd(bytes, length, number);
        m_result.items.emplace_back(key);
        return number;
    }

    bool m_utf8Echoes;
    // The names in UTF-8, for UTF-8 echo lines.
    struct Utf8Name {
        std::size_t at;
        std::size_t length;
    };
    static constexpr std::size_t kNotMade = SIZE_MAX;
    std::vector<Utf8Name> m_utf8Names;
    std::string m_utf8NameBytes;
    std::size_t m_echoesUtf8Size = 0;                    // of m_result.echoesUtf8 in use
    const Codec& m_codec;
    std::basic_string_view<Unit> m_phrase;
    const Unit* m_data;
    std::size_t m_size;
    BlockResult m_result;
    std::optional<std::uint32_t> m_current;
    RawKeyMap m_rawNames;     // a name's bytes as they stand in the log
    RawKeyMap m_decodedNames; // names found the slow way, by their UTF-16
    RawKeyMap m_items;        // item keys by their UTF-16
    std::u16string m_text;
    std::u16string m_line;
};

} // namespace

BlockTally::BlockTally(Kind kind, std::shared_ptr<const LegacyTable> legacy, bool utf8Echoes)
    : m_kind(kind)
    , m_legacy(std::move(legacy))
    , m_utf8Echoes(utf8Echoes)
    , m_phrase16(kDonationPhrase)
{
    if (kind == Kind::Legacy) {
        m_phrase8 = m_legacy->phrase();
    } else if (kind == Kind::Utf8) {
        m_phrase8 = "\xEA\xB8\xB0\xEC\xA6\x9D \xED\x96\x88\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4";
    }
}

BlockResult BlockTally::tallyBytes(std::span<const std::uint8_t> block, bool skipLeadingLf, bool atEnd) const
{
    const std::basic_string_view<std::uint8_t> phrase(
        reinterpret_cast<const std::uint8_t*>(m_phrase8.data()), m_phrase8.size());
    if (m_kind == Kind::Legacy) {
        const LegacyCodec codec {m_legacy.get()};
        return BlockPass<LegacyCodec>(codec, phrase, block.data(), block.size(), m_utf8Echoes).run(skipLeadingLf, atEnd);
    }
    const Utf8Codec codec;
    return BlockPass<Utf8Codec>(codec, phrase, block.data(), block.size(), m_utf8Echoes).run(skipLeadingLf, atEnd);
}

BlockResult BlockTally::tallyUnits(std::span<const char16_t> block, bool skipLeadingLf, bool atEnd) const
{
    const Utf16Codec codec;
    return BlockPass<Utf16Codec>(codec, m_phrase16, block.data(), block.size(), m_utf8Echoes).run(skipLeadingLf, atEnd);
}

} // namespace tally::detail
