#include "tally/codecs/legacy_table.h"

#include "tally/rules/donation_line.h"

#include "tally/base/thread_group.h"
#include "tally/platform/codec.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tally::detail {

namespace {

using Decoded = platform::DecodedBytes;

// The tables the process learnt, by code page: learning one takes a few milliseconds.
struct LearntTables {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const LegacyTable>> tables;
};

LearntTables& learntTables()
{
    static LearntTables learnt;
    return learnt;
}

} // namespace

std::shared_ptr<const LegacyTable> LegacyTable::forCodepage(const Codepage& codepage)
{
    LearntTables& learnt = learntTables();
    const std::lock_guard lock(learnt.mutex);
    if (const auto found = learnt.tables.find(codepage.id()); found != learnt.tables.end()) {
        return found->second;
    }
    std::shared_ptr<LegacyTable> table = learn(codepage);
    learnt.tables.emplace(codepage.id(), table);
    return table;
}

void LegacyTable::remember(const Codepage& codepage, std::shared_ptr<const LegacyTable> table)
{
    LearntTables& learnt = learntTables();
    const std::lock_guard lock(learnt.mutex);
    learnt.tables.erase(codepage.id());
    if (table) {
        learnt.tables.emplace(codepage.id(), std::move(table));
    }
}

void LegacyTable::noteLeadRange()
{
    m_leadLow = 1;
    m_leadHigh = 0;
    const auto firstLead = std::find(m_isLead.begin(), m_isLead.end(), true);
    if (firstLead != m_isLead.end()) {
        const auto endLeads = std::find(firstLead, m_isLead.end(), false);
        if (std::find(endLeads, m_isLead.end(), true) == m_isLead.end()) {
            m_leadLow = static_cast<std::uint8_t>(firstLead - m_isLead.begin());
            m_leadHigh = static_cast<std::uint8_t>(endLeads - m_isLead.begin() - 1);
        }
    }
}

bool LegacyTable::learnRows(
    const Codepage& codepage, std::size_t firstRow, std::size_t endRow, std::vector<char>& secondProduced)
{
    // A few rows at a time: the converter's output for all of them at once would take fresh pages
    // of memory on every run, which cost more than the decoding itself.
    constexpr std::size_t kRowsAtATime = 8;
    for (std::size_t row = firstRow; row < endRow; row += kRowsAtATime) {
        if (!learnFewRows(codepage, row, std::min(endRow, row + kRowsAtATime), secondProduced)) {
            return false;
        }
    }
    return true;
}

bool LegacyTable::learnFewRows(
    const Codepage& codepage, std::size_t firstRow, std::size_t endRow, std::vector<char>& secondProduced)
{
    // Offsets show what each unit came from: when nothing comes from the second byte, the first
    // took it as a pair.
    std::string probe;
    for (std::size_t row = firstRow; row < endRow; ++row) {
        for (int next = 0; next < 0x100; ++next) {
            probe += { static_cast<char>(0x80 + row), static_cast<char>(next), '\n' };
        }
    }
    const auto decoded = platform::decodeWithOffsets(codepage.id(), probe);
    if (!decoded) {
        return false;
    }
    const std::size_t first = firstRow * 256;
    for (std::size_t k = 0; k < decoded->units.size(); ++k) {
        const auto offset = static_cast<std::size_t>(decoded->offsets[k]);
        const std::size_t index = first + offset / 3;
        switch (offset % 3) {
        case 0: {
            Units& units = m_units[index];
            if (units.count == 2) {
                return false;
            }
            units.unit[units.count++] = decoded->units[k];
            break;
        }
        case 1:
            secondProduced[index] = true;
            break;
        default:
            if (decoded->units[k] != u'\n') {
                return false; // the line end was swallowed
            }
        }
    }
    return true;
}

std::shared_ptr<LegacyTable> LegacyTable::learn(const Codepage& codepage)
{
    if (!platform::hasOneOrTwoByteCharacters(codepage.id()) || !asciiIsItself(codepage)) {
        return nullptr;
    }
    auto table = std::make_shared<LegacyTable>();
    table->m_units.resize(128 * 256);
    std::vector<char> secondProduced(128 * 256, false);
    if (!table->learnBytesAtEnd(codepage) || !table->learnAllRows(codepage, secondProduced)
        || !table->notePairs(secondProduced) || !table->learnPhrase(codepage)) {
        return nullptr;
    }
    return table;
}

bool LegacyTable::asciiIsItself(const Codepage& codepage)
{
    // Brackets, line ends and digits are compared by value.
    std::string ascii;
    for (int b = 0; b < 0x80; ++b) {
        ascii.push_back(static_cast<char>(b));
    }
    const auto decoded = platform::decodeWithOffsets(codepage.id(), ascii);
    if (!decoded || decoded->units.size() != 0x80) {
        return false;
    }
    for (std::size_t b = 0; b < 0x80; ++b) {
        if (decoded->units[b] != b) {
            return false;
        }
    }
    return true;
}

bool LegacyTable::learnBytesAtEnd(const Codepage& codepage)
{
    // Each high byte at the very end of the log. Alone it must produce something, or a byte
    // swallowed by a pair could not be told from one that decodes to nothing. (Whether a line end
    // after it stays a line end is learnt with the pairs.)
    for (int b = 0x80; b < 0x100; ++b) {
        const auto atEnd = platform::decodeWithOffsets(codepage.id(), std::string(1, static_cast<char>(b)));
        if (!atEnd || atEnd->units.empty() || atEnd->units.size() > 2) {
            return false;
        }
        Units& end = m_atEnd[b - 0x80];
        end.count = static_cast<std::uint8_t>(atEnd->units.size());
        std::copy(atEnd->units.begin(), atEnd->units.end(), end.unit);
    }
    return true;
}

bool LegacyTable::learnAllRows(const Codepage& codepage, std::vector<char>& secondProduced)
{
    // Every high byte followed by every byte, then a line end. The rows of lead bytes are shared
    // out among a few threads, as this is most of the time a run of a small log takes.
    const unsigned parts = usefulThreads();
    std::vector<char> partLearnt(parts, false);
    std::vector<std::exception_ptr> partFailed(parts);
    const auto learnPart = [&](unsigned part) {
        try {
            partLearnt[part] = learnRows(codepage, 128 * part / parts, 128 * (part + 1) / parts, secondProduced);
        } catch (...) {
            partFailed[part] = std::current_exception(); // thrown again on the calling thread
        }
    };
    {
        ThreadGroup helpers;
        for (unsigned part = 1; part < parts; ++part) {
            try {
                helpers.start(learnPart, part);
            } catch (const std::system_error&) {
                learnPart(part); // no thread to spare: learnt here instead
            }
        }
        learnPart(0);
    }
    for (const std::exception_ptr& failure : partFailed) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    return std::find(partLearnt.begin(), partLearnt.end(), false) == partLearnt.end();
}

bool LegacyTable::notePairs(const std::vector<char>& secondProduced)
{
    for (std::size_t index = 0; index < secondProduced.size(); ++index) {
        if (!secondProduced[index]) {
            const int b = 0x80 + static_cast<int>(index / 256);
            const int second = static_cast<int>(index % 256);
            if (second == 0) {
                return false;
            }
            if (isSeparator(second)) {
                // A converter that takes whatever follows a lead byte (Windows' does) swallows a
                // separator too. The pair decodes as the converter decodes it; the scan finds the
                // rare places where that happens (separatorSwallowed).
                m_takesSeparator[index] = true;
            }
            m_takesPair[index] = true;
            m_isLead[b] = true;
        }
    }

    m_leadsPairUp = true;
    for (int b = 0x80; b < 0x100; ++b) {
        for (int next = 0x80; next < 0x100; ++next) {
            if (m_isLead[b] && m_isLead[next] && !m_takesPair[(b - 0x80) * 256 + next]) {
                m_leadsPairUp = false;
            }
        }
    }
    if (m_takesSeparator.any() && !m_leadsPairUp) {
        return false; // where a separator is swallowed could not be told from the run before it
    }
    noteLeadRange();
    return true;
}

bool LegacyTable::learnPhrase(const Codepage& codepage)
{
    // The phrase is found by its bytes, so each of its characters must have exactly one writing.
    m_phrase = codepage.encode(kDonationPhrase);
    const auto phraseBack = platform::decodeWithOffsets(codepage.id(), m_phrase);
    const bool writable = phraseBack && phraseBack->units == kDonationPhrase;
    std::map<char16_t, int> writings;
    const auto count = [&](const Units& units) {
        for (std::uint8_t k = 0; k < units.count; ++k) {
            if (kDonationPhrase.find(units.unit[k]) != std::u16string_view::npos) {
                ++writings[units.unit[k]];
            }
        }
    };
    for (std::size_t index = 0; index < m_units.size(); ++index) {
        // Bytes decoded alone show up once per following byte; count them only once. A swallowed
        // separator is no writing of the phrase, which holds only spaces standing on their own.
        if (m_takesSeparator[index]) {
            if (index % 256 == '\n') {
                count(m_atEnd[index / 256]);
            }
        } else if (m_takesPair[index] || index % 256 == '\n') {
            count(m_units[index]);
        }
    }
    for (const Units& end : m_atEnd) {
        count(end);
    }
    for (const char16_t unit : kDonationPhrase) {
        const int expected = !writable || unit < 0x80 ? 0 : 1;
        if (writings[unit] != expected) {
            return false;
        }
    }
    if (!writable) {
        m_phrase.clear();
    }
    return true;
}

bool LegacyTable::separatorSwallowed(const std::uint8_t* bytes, std::size_t p) const
{
    if (p == 0 || !m_isLead[bytes[p - 1]] || !takesSeparator(bytes[p - 1], bytes[p])) {
        return false;
    }
    std::size_t i = p - 1;
    while (i > 0 && m_isLead[bytes[i - 1]]) {
        --i;
    }
    return (p - i) % 2 == 1; // lead bytes pair up from the start of the run
}

bool LegacyTable::lineEndMayBeSwallowed(
    const std::uint8_t* bytes, std::size_t p, std::size_t first, bool firstIsBoundary) const
{
    if (!swallowsSeparators()) {
        return false;
    }
    std::size_t i = p;
    while (i > first && m_isLead[bytes[i - 1]]) {
        --i;
    }
    return (i == first && !firstIsBoundary) || (p - i) % 2 == 1;
}

} // namespace tally::detail
