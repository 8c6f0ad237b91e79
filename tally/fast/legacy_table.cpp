#include "tally/fast/legacy_table.h"

#include "tally/rules/donation_line.h"

#include "tally/fast/thread_group.h"
#include "tally/platform/codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

bool isGuardByte(int b)
{
    // Bytes the scanner finds by value and never expects inside a character.
    return b == 0 || b == '\n' || b == '\r' || b == ' ' || b == '\'';
}

} // namespace

std::shared_ptr<const LegacyTable> LegacyTable::forCodepage(const Codepage& codepage)
{
    // Learning a table takes a few milliseconds; a process keeps what it learnt.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const LegacyTable>> learnt;
    const std::lock_guard lock(mutex);
    if (const auto found = learnt.find(codepage.id()); found != learnt.end()) {
        return found->second;
    }
    std::shared_ptr<LegacyTable> table = learn(codepage);
    learnt.emplace(codepage.id(), table);
    return table;
}

bool LegacyTable::learnRows(
    const Codepage& codepage, std::size_t firstRow, std::size_t endRow, std::vector<char>& secondProduced)
{
    // Offsets show what each unit came from: when nothing comes from the second byte, the first
    // took it as a pair.
    std::string probe;
    for (std::size_t row = firstRow; row < endRow; ++row) {
        for (int next = 0; next < 0x100; ++next) {
            probe += {static_cast<char>(0x80 + row), static_cast<char>(next), '\n'};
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
    if (!platform::hasOneOrTwoByteCharacters(codepage.id())) {
        return nullptr;
    }
    auto table = std::make_shared<LegacyTable>();
    table->m_units.resize(128 * 256);

    // ASCII must decode to itself: brackets, line ends and digits are compared by value.
    std::string ascii;
    for (int b = 0; b < 0x80; ++b) {
        ascii.push_back(static_cast<char>(b));
    }
    const auto asciiDecoded = platform::decodeWithOffsets(codepage.id(), ascii);
    if (!asciiDecoded || asciiDecoded->units.size() != 0x80) {
        return nullptr;
    }
    for (std::size_t b = 0; b < 0x80; ++b) {
        if (asciiDecoded->units[b] != b) {
            return nullptr;
        }
    }

    // Each high byte at the very end of the log. Alone it must produce something, or a byte
    // swallowed by a pair could not be told from one that decodes to nothing. (Whether a line end
    // after it stays a line end is learnt with the pairs below.)
    for (int b = 0x80; b < 0x100; ++b) {
        const auto atEnd = platform::decodeWithOffsets(codepage.id(), std::string(1, static_cast<char>(b)));
        if (!atEnd || atEnd->units.empty() || atEnd->units.size() > 2) {
            return nullptr;
        }
        Units& end = table->m_atEnd[b - 0x80];
        end.count = static_cast<std::uint8_t>(atEnd->units.size());
        std::copy(atEnd->units.begin(), atEnd->units.end(), end.unit);
    }

    // Every high byte followed by every byte, then a line end. The rows of lead bytes are shared
    // out among a few threads, as this is most of the time a run of a small log takes.
    std::vector<char> secondProduced(128 * 256, false);
    const unsigned parts = usefulThreads();
    std::vector<char> partLearnt(parts, false);
    std::vector<std::exception_ptr> partFailed(parts);
    const auto learnPart = [&](unsigned part) {
        try {
            partLearnt[part]
                = table->learnRows(codepage, 128 * part / parts, 128 * (part + 1) / parts, secondProduced);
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
    if (std::find(partLearnt.begin(), partLearnt.end(), false) != partLearnt.end()) {
        return nullptr;
    }
    for (std::size_t index = 0; index < secondProduced.size(); ++index) {
        if (!secondProduced[index]) {
            const int b = 0x80 + static_cast<int>(index / 256);
            const int second = static_cast<int>(index % 256);
            if (second == 0) {
                return nullptr;
            }
            if (isGuardByte(second)) {
                // A converter that takes whatever follows a lead byte (Windows' does) takes a line
                // end, space or apostrophe too. The table reads such a byte as a character of its
                // own; a log where one stands right after a lead byte takes the plain path
                // (guardsStandAlone).
                table->m_takesGuard[index] = true;
                table->m_units[index] = table->m_atEnd[b - 0x80];
                continue;
            }
            table->m_takesPair[index] = true;
            table->m_isLead[b] = true;
        }
    }

    table->m_leadsPairUp = true;
    for (int b = 0x80; b < 0x100; ++b) {
        for (int next = 0x80; next < 0x100; ++next) {
            if (table->m_isLead[b] && table->m_isLead[next] && !table->m_takesPair[(b - 0x80) * 256 + next]) {
                table->m_leadsPairUp = false;
            }
        }
    }

    // The phrase is found by its bytes, so each of its characters must have exactly one writing.
    table->m_phrase = codepage.encode(kDonationPhrase);
    const auto phraseBack = platform::decodeWithOffsets(codepage.id(), table->m_phrase);
    const bool writable = phraseBack && phraseBack->units == kDonationPhrase;
    std::map<char16_t, int> writings;
    const auto count = [&](const Units& units) {
        for (std::uint8_t k = 0; k < units.count; ++k) {
            if (kDonationPhrase.find(units.unit[k]) != std::u16string_view::npos) {
                ++writings[units.unit[k]];
            }
        }
    };
    for (std::size_t index = 0; index < table->m_units.size(); ++index) {
        // Bytes decoded alone show up once per following byte; count them only once.
        if (table->m_takesPair[index] || index % 256 == '\n') {
            count(table->m_units[index]);
        }
    }
    for (const Units& end : table->m_atEnd) {
        count(end);
    }
    for (const char16_t unit : kDonationPhrase) {
        const int expected = !writable || unit < 0x80 ? 0 : 1;
        if (writings[unit] != expected) {
            return nullptr;
        }
    }
    if (!writable) {
        table->m_phrase.clear();
    }
    return table;
}

bool LegacyTable::guardTakenAsPair(const std::uint8_t* bytes, std::size_t p) const
{
    if (p == 0 || !isGuardByte(bytes[p]) || !m_isLead[bytes[p - 1]]) {
        return false;
    }
    // A byte that cannot lead ends a character, whether it stands alone or second in a pair, so
    // the characters of the lead bytes after it can be walked from there.
    std::size_t i = p - 1;
    while (i > 0 && m_isLead[bytes[i - 1]]) {
        --i;
    }
    if (m_leadsPairUp) {
        // Each lead byte takes any lead byte after it: the run pairs up from its start.
        return (p - i) % 2 == 1 && m_takesGuard[(bytes[p - 1] - 0x80) * 256 + bytes[p]];
    }
    while (i + 1 < p) {
        i += takesPair(bytes[i], bytes[i + 1]) ? 2 : 1;
    }
    return i + 1 == p && m_takesGuard[(bytes[i] - 0x80) * 256 + bytes[p]];
}

bool LegacyTable::guardsStandAlone(const std::uint8_t* bytes, std::size_t size) const
{
    if (m_takesGuard.none()) {
        return true;
    }
    // Eight bytes at a time, most words are passed over: only a guard byte right after a high
    // byte needs a closer look. (The test for equal bytes may also flag a byte above a real
    // match; the closer look sorts that out.)
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    const auto equalTo = [](std::uint64_t word, std::uint8_t c) {
        const std::uint64_t x = word ^ (kOnes * c);
        return (x - kOnes) & ~x & kHighs;
    };
    std::size_t p = 1;
    for (; p + 8 <= size; p += 8) {
        std::uint64_t word;
        std::uint64_t before;
        std::memcpy(&word, bytes + p, 8);
        std::memcpy(&before, bytes + p - 1, 8);
        const std::uint64_t guards = equalTo(word, '\n') | equalTo(word, '\r') | equalTo(word, ' ') | equalTo(word, '\'');
        std::uint64_t flagged = guards & before & kHighs;
        if constexpr (std::endian::native != std::endian::little) {
            flagged = flagged ? kHighs : 0; // which bit is which byte: look at all eight
        }
        for (; flagged != 0; flagged &= flagged - 1) {
            if (guardTakenAsPair(bytes, p + static_cast<std::size_t>(std::countr_zero(flagged)) / 8)) {
                return false;
            }
        }
    }
    for (; p < size; ++p) {
        if (guardTakenAsPair(bytes, p)) {
            return false;
        }
    }
    return true;
}

std::size_t LegacyTable::leadRunAtEnd(const std::uint8_t* bytes, std::size_t size) const
{
    std::size_t run = 0;
    while (run < size && m_isLead[bytes[size - 1 - run]]) {
        ++run;
    }
    return run;
}

} // namespace tally::detail
