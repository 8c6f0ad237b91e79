#pragma once

// What a donation found in a block becomes: a credit in the block's result, an echo line (in
// UTF-16, in UTF-8 or none), the block's numbers of its name and item, and the name in effect.
// The pass over a block finds the lines and reads them; it hands what it reads here, and never
// touches the result's credits, echo lines or names itself.

#include "tally/base/text.h"
#include "tally/fast/pass/block_result.h"
#include "tally/fast/pass/block_tally.h"
#include "tally/fast/pass/pass_workspace.h"
#include "tally/fast/pass/raw_key_map.h"
#include "tally/fast/pass/utf8_echoes.h"
#include "tally/rules/donation_line.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::detail {

template <class Codec> class BlockSink {
public:
    using Unit = typename Codec::Unit;
    using Echoes = BlockTally::Echoes;
    using Wanted = BlockTally::Wanted;
    static constexpr std::uint32_t kNoNumber = ~std::uint32_t { 0 };
    // The longest ASCII amount that quickCredit() is handed.
    static constexpr std::size_t kLongestQuickAmount = 24;

    // data and size: the block, whose names and items are read from it. wanted: with
    // Wanted::EverythingAndLines, each credit's line goes to BlockResult::creditLines. The workspace
    // comes from an earlier block, and the result (emptied) from an earlier merge: what they hold is
    // dropped and their room kept.
    BlockSink(const Codec& codec, const Unit* data, std::size_t size, Echoes echoes, Wanted wanted,
        PassWorkspace& workspace, BlockResult&& result)
        : m_codec(codec)
        , m_data(data)
        , m_size(size)
        , m_echoes(echoes)
        , m_workspace(workspace)
        , m_result(std::move(result))
    {
        m_workspace.rawNames.clear();
        // Known names are kept, unless a log of very many names has made them too many to keep.
        constexpr std::size_t kMostKnownNames = 1 << 16;
        if (m_workspace.knownNames.size() > kMostKnownNames) {
            m_workspace.knownNames.clear();
            m_workspace.knownSpellings.clear();
        }
        m_workspace.decodedNames.clear();
        m_workspace.items.startBlock();
        m_result.numbersCredits = wanted == Wanted::EverythingAndLines;
        if (m_echoes == Echoes::Utf8) {
            m_workspace.utf8Echoes.start(std::move(m_result.echoesUtf8), workspace.sharedNames != nullptr);
        }
    }

    // The block's result, for what the pass counts itself (lines, the end of the log).
    BlockResult& result() { return m_result; }

    // The result once the block is done.
    BlockResult take()
    {
        if (m_echoes == Echoes::Utf8) {
            m_result.echoesUtf8 = m_workspace.utf8Echoes.take();
        }
        return std::move(m_result);
    }

    // Names are numbered for the whole log (SharedNames, a search) rather than for the block.
    void shareNames()
    {
        m_sharing = true;
        m_result.sharedNames = m_workspace.sharedNames;
    }

    // Whether a donation now has a name: none before the block's first bracketed line.
    bool hasName() const { return m_current.has_value(); }

    // Whether a usual donation may be credited straight from its bytes (quickCredit): the name is
    // known, and its echo line, if any, is made in UTF-8.
    bool takesQuickDonations() const { return m_current && m_echoes != Echoes::Utf16; }

    // A name met before in the block, between a "[" at begin - 1 and a "]" at end, made the name in
    // effect; false, with nothing done, for a name not met before.
    [[gnu::always_inline]] bool knownName(std::size_t begin, std::size_t end)
    {
        const std::optional<std::uint32_t> name = findRaw(
            m_workspace.rawNames, reinterpret_cast<const std::uint8_t*>(m_data + begin), (end - begin) * sizeof(Unit));
        if (!name) {
            return false;
        }
        makeCurrent(*name);
        return true;
    }

    // The name between a "[" at begin - 1 and a "]" at end, read by its bytes and made the name in
    // effect. false, with nothing done, when that "]" turns out to be the second byte of a
    // character, so that the bytes are no guide.
    bool rawName(std::size_t begin, std::size_t end);
    // rawName() where names are shared, as a search's donation line reads its name: inlined there,
    // where a call that first asks whether names are shared cost 2% of a search's instructions.
    [[gnu::always_inline]] bool sharedRawName(std::size_t begin, std::size_t end)
    {
        const std::uint32_t number = sharedName(begin, end);
        if (number == kNoNumber) {
            return false;
        }
        makeCurrent(number);
        return true;
    }
    // A name read the slow way, by its UTF-16, made the name in effect.
    void decodedName(std::u16string_view name);

    // Credits a usual donation read from its units, when takesQuickDonations(): the item of units
    // [itemBegin, itemEnd), and the amount, whose ASCII units [amountBegin, amountEnd) (at most
    // kLongestQuickAmount) its echo line shows as they stand. lineNumber: as for donate.
    template <class LineNumber>
    [[gnu::always_inline]] void quickCredit(std::size_t itemBegin, std::size_t itemEnd, std::size_t amountBegin,
        std::size_t amountEnd, std::int32_t amount, LineNumber&& lineNumber);

    // The donation text of a line: its echo line, and its credit; an amount that does not parse
    // ends the run with an error. lineNumber() gives the line's number in the block, and is called
    // only when it is needed. Returns false on an error.
    template <class LineNumber> bool donate(std::u16string_view text, LineNumber&& lineNumber);

private:
    void makeCurrent(std::uint32_t name)
    {
        m_current = name;
        m_result.lastName = name;
    }
    void addName(std::u16string name) { m_result.names.push_back(std::move(name)); }
    std::uint32_t newNumber() const { return static_cast<std::uint32_t>(m_result.names.size()); }
    const std::u16string& nameSpelling(std::uint32_t name) const
    {
        return m_sharing ? *m_workspace.sharedSpellings[name] : m_result.names[name];
    }
    std::uint32_t sharedName(std::size_t begin, std::size_t end);
    std::uint32_t sharedDecodedName(std::u16string_view name);
    template <class Spell>
    std::uint32_t learnSharedName(bool decoded, const std::uint8_t* key, std::size_t length, Spell&& spell);

    std::uint32_t learnRawItem(const std::uint8_t* key, std::size_t begin, std::size_t end);
    [[gnu::always_inline]] std::uint32_t quickItem(std::size_t begin, std::size_t end);
    [[gnu::always_inline]] void echoQuick(std::uint32_t item, std::string_view amount);

    // A key of the block looked up in map: with one load for its head where the 16 bytes from its
    // start lie in the block.
    [[gnu::always_inline]] std::optional<std::uint32_t> findRaw(
        const RawKeyMap& map, const std::uint8_t* key, std::size_t length) const
    {
        return reinterpret_cast<const std::uint8_t*>(m_data + m_size) - key >= 16 ? map.findPadded(key, length)
                                                                                  : map.find(key, length);
    }

    const Codec& m_codec;
    const Unit* m_data;
    std::size_t m_size;
    Echoes m_echoes;
    PassWorkspace& m_workspace;
    BlockResult m_result;
    std::optional<std::uint32_t> m_current;
    bool m_sharing = false;
    std::vector<std::string> m_itemUtf8; // an item's UTF-8 and a space, once echoed in the block
};

template <class Codec> inline bool BlockSink<Codec>::rawName(std::size_t begin, std::size_t end)
{
    if (m_sharing) {
        const std::uint32_t number = sharedName(begin, end);
        if (number == kNoNumber) {
            return false;
        }
        makeCurrent(number);
        return true;
    }
    const auto* key = reinterpret_cast<const std::uint8_t*>(m_data + begin);
    const std::size_t length = (end - begin) * sizeof(Unit);
    std::optional<std::uint32_t> number = findRaw(m_workspace.rawNames, key, length);
    if (!number) {
        // Whether the "]" stands on its own depends on these bytes only: check once per name.
        if (!m_codec.bracketTextIsWhole(m_data, begin, end)) {
            return false;
        }
        number = m_workspace.rawNames.findOrAdd(key, length, newNumber()).first;
        std::vector<std::u16string>& spellings = m_workspace.knownSpellings;
        const auto [known, added]
            = m_workspace.knownNames.findOrAdd(key, length, static_cast<std::uint32_t>(spellings.size()));
        if (added) {
            spellings.emplace_back();
            m_codec.decode(m_data, begin, end, ']', spellings.back());
        }
        addName(spellings[known]);
    }
    makeCurrent(*number);
    return true;
}

template <class Codec> inline void BlockSink<Codec>::decodedName(std::u16string_view name)
{
    if (m_sharing) {
        makeCurrent(sharedDecodedName(name));
        return;
    }
    const auto [number, added] = m_workspace.decodedNames.findOrAdd(
        reinterpret_cast<const std::uint8_t*>(name.data()), name.size() * sizeof(char16_t), newNumber());
    if (added) {
        addName(std::u16string(name));
    }
    makeCurrent(number);
}

// The log's number of the name of bytes [begin, end), found among the names the worker knows.
// kNoNumber when the "]" at end turns out to be the second byte of a character. (A number, not an
// optional: returning one went through memory, in two stores and a wider load that the processor
// could not forward, on every donation line.)
template <class Codec> inline std::uint32_t BlockSink<Codec>::sharedName(std::size_t begin, std::size_t end)
{
    const auto* key = reinterpret_cast<const std::uint8_t*>(m_data + begin);
    const std::size_t length = (end - begin) * sizeof(Unit);
    if (const std::optional<std::uint32_t> known = findRaw(m_workspace.sharedNameIds, key, length)) {
        return *known;
    }
    if (!m_codec.bracketTextIsWhole(m_data, begin, end)) {
        return kNoNumber;
    }
    return learnSharedName(
        false, key, length, [&](std::u16string& spelling) { m_codec.decode(m_data, begin, end, ']', spelling); });
}

template <class Codec> inline std::uint32_t BlockSink<Codec>::sharedDecodedName(std::u16string_view name)
{
    const auto* key = reinterpret_cast<const std::uint8_t*>(name.data());
    const std::size_t length = name.size() * sizeof(char16_t);
    if (const std::optional<std::uint32_t> known = m_workspace.sharedDecodedIds.find(key, length)) {
        return *known;
    }
    return learnSharedName(true, key, length, [&](std::u16string& spelling) { spelling.assign(name); });
}

// Asks the log's names for the number of a name this worker has not met, and keeps it.
template <class Codec>
template <class Spell>
std::uint32_t BlockSink<Codec>::learnSharedName(
    bool decoded, const std::uint8_t* key, std::size_t length, Spell&& spell)
{
    const auto [number, spelling] = m_workspace.sharedNames->findOrAdd(decoded, key, length, spell);
    RawKeyMap& known = decoded ? m_workspace.sharedDecodedIds : m_workspace.sharedNameIds;
    // A log of very many names: the worker forgets those it knows rather than keep them all.
    constexpr std::size_t kMostKnownNames = 1 << 16;
    if (known.size() > kMostKnownNames) {
        known.clear();
    }
    known.findOrAdd(key, length, number);
    std::vector<const std::u16string*>& spellings = m_workspace.sharedSpellings;
    if (spellings.size() <= number) {
        spellings.resize(number + 1, nullptr);
    }
    spellings[number] = spelling;
    return number;
}

// The block's number of an item whose bytes [begin, end) (key) stand before a space, met for the
// first time by the worker: decoded, and numbered as its text is.
template <class Codec>
inline std::uint32_t BlockSink<Codec>::learnRawItem(const std::uint8_t* key, std::size_t begin, std::size_t end)
{
    std::u16string& text = m_workspace.items.scratch();
    text.clear();
    m_codec.decode(m_data, begin, end, ' ', text);
    const std::size_t length = (end - begin) * sizeof(Unit);
    return m_workspace.items.blockNumber(m_workspace.items.addRaw(key, length, text), m_result.items);
}

// The block's number of the item of bytes [begin, end), decoded only when first met by the worker.
template <class Codec> inline std::uint32_t BlockSink<Codec>::quickItem(std::size_t begin, std::size_t end)
{
    const auto* key = reinterpret_cast<const std::uint8_t*>(m_data + begin);
    const std::size_t length = (end - begin) * sizeof(Unit);
    if (const std::optional<std::uint32_t> item = findRaw(m_workspace.items.raw(), key, length)) {
        return m_workspace.items.blockNumber(*item, m_result.items);
    }
    return learnRawItem(key, begin, end);
}

// The echo line of a usual donation in UTF-8: the name's, the item's as made once per block, and
// the amount's bytes as they stand.
template <class Codec> inline void BlockSink<Codec>::echoQuick(std::uint32_t item, std::string_view amount)
{
    if (m_itemUtf8.size() <= item) {
        m_itemUtf8.resize(item + 1);
    }
    std::string& itemUtf8 = m_itemUtf8[item];
    if (itemUtf8.empty()) {
        appendUtf8(itemUtf8, m_result.items[item]);
        itemUtf8 += ' '; // never empty once made, even for an empty item
    }
    m_workspace.utf8Echoes.appendAscii(*m_current, nameSpelling(*m_current), itemUtf8, amount);
}

template <class Codec>
template <class LineNumber>
inline void BlockSink<Codec>::quickCredit(std::size_t itemBegin, std::size_t itemEnd, std::size_t amountBegin,
    std::size_t amountEnd, std::int32_t amount, LineNumber&& lineNumber)
{
    const std::uint32_t item = quickItem(itemBegin, itemEnd);
    if (m_echoes == Echoes::Utf8) {
        if constexpr (sizeof(Unit) == 1) {
            echoQuick(
                item, std::string_view(reinterpret_cast<const char*>(m_data + amountBegin), amountEnd - amountBegin));
        } else {
            // The amount's units are ASCII: each its own byte in UTF-8.
            char amountUtf8[kLongestQuickAmount];
            const std::size_t length = std::min(amountEnd - amountBegin, kLongestQuickAmount);
            std::copy(m_data + amountBegin, m_data + amountBegin + length, amountUtf8);
            echoQuick(item, std::string_view(amountUtf8, length));
        }
    }
    m_result.cells.add((std::uint64_t { *m_current } << 32) | item, amount);
    if (m_result.numbersCredits) {
        m_result.creditLines.push_back(lineNumber());
    }
}

template <class Codec>
template <class LineNumber>
inline bool BlockSink<Codec>::donate(std::u16string_view text, LineNumber&& lineNumber)
{
    if (m_echoes == Echoes::None) {
        // Nobody reads them.
    } else if (!m_current) {
        ++m_result.echoesWithoutName;
        m_result.appendEcho({}, text);
    } else if (m_echoes == Echoes::Utf8) {
        m_workspace.utf8Echoes.append(*m_current, nameSpelling(*m_current), text);
    } else {
        m_result.appendEcho(nameSpelling(*m_current), text);
    }
    if (m_echoes == Echoes::Utf16 || (m_echoes == Echoes::Utf8 && !m_current)) {
        m_result.echoLineNumbers.push_back(lineNumber()); // UTF-8 lines are handed on as they are
    }

    const DonationValue donation = readDonationText(text);
    const std::uint32_t item = m_workspace.items.blockNumber(donation.itemKey, m_result.items);
    if (!donation.amount) {
        m_result.error.emplace(invalidAmountMessage(splitDonationText(text).amountText));
        m_result.error->setLine(lineNumber());
        return false;
    }
    const std::uint64_t name = m_current ? *m_current : kCarriedName;
    m_result.creditsCarriedName |= !m_current;
    m_result.cells.add((name << 32) | item, *donation.amount);
    if (m_result.numbersCredits) {
        m_result.creditLines.push_back(lineNumber());
    }
    return true;
}

} // namespace tally::detail
