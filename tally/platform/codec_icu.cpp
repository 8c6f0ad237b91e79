// Text conversion with ICU's converters.

#include "tally/platform/codec.h"

#include "tally/base/error.h"
#include "tally/base/text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace tally::platform {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const noexcept { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr tryOpen(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return converter;
}

ConverterPtr open(const std::string& name)
{
    ConverterPtr converter = tryOpen(name);
    if (!converter) {
        throw Error(format(u"Unknown code page \"%s\"", { fromUtf8(name) }));
    }
    return converter;
}

// ICU converters carry state between calls, so a character split across two blocks decodes whole.
class IcuDecoder : public Decoder {
public:
    explicit IcuDecoder(ConverterPtr converter)
        : m_converter(std::move(converter))
    {
    }

    void decode(std::span<const char> bytes, bool last, std::u16string& out) override
    {
        const char* source = bytes.data();
        const char* sourceEnd = source + bytes.size();
        std::size_t written = out.size();
        // No code page yields more UTF-16 units than it read bytes, plus what a flush may add.
        out.resize(written + bytes.size() + 8);
        for (;;) {
            UChar* target = out.data() + written;
            UChar* targetEnd = out.data() + out.size();
            UErrorCode status = U_ZERO_ERROR;
            ucnv_toUnicode(m_converter.get(), &target, targetEnd, &source, sourceEnd, nullptr, last, &status);
            written = static_cast<std::size_t>(target - out.data());
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            if (U_FAILURE(status)) {
                throw Error(u"Cannot decode the log");
            }
            break;
        }
        out.resize(written);
    }

private:
    ConverterPtr m_converter;
};

// Windows' double-byte code pages as Windows decodes them, where ICU alone would differ on broken
// bytes: a lead byte takes the byte after it whatever that is, unless it is NUL (or there is none),
// and a pair with no character becomes the code page's default character, one for the pair. ICU
// gives the characters; the pairing is Windows'.
class DoubleByteTable {
public:
    DoubleByteTable(ConverterPtr converter, char16_t defaultCharacter)
        : m_converter(std::move(converter))
        , m_default(defaultCharacter)
        , m_pairs(128 * 256)
    {
    }

    // nullptr for a code page that is not one of them.
    static std::shared_ptr<const DoubleByteTable> forId(const std::string& id)
    {
        static std::mutex mutex;
        static std::map<std::string, std::shared_ptr<const DoubleByteTable>> tables;
        const std::lock_guard lock(mutex);
        const auto known = tables.find(id);
        if (known != tables.end()) {
            return known->second;
        }
        std::shared_ptr<const DoubleByteTable> table;
        for (const auto& [name, defaultCharacter] : kCodepages) {
            if (id == name) {
                table = learn(id, defaultCharacter);
            }
        }
        return tables[id] = table;
    }

    bool isLead(std::uint8_t b) const { return m_isLead[b]; }
    // The byte alone: a lead byte at the end, or before a NUL.
    char16_t single(std::uint8_t b) const { return m_single[b]; }
    // lead: a lead byte.
    char16_t pair(std::uint8_t lead, std::uint8_t next) const
    {
        const std::size_t row = lead - 0x80;
        if (!m_rowLearnt[row].load(std::memory_order_acquire)) [[unlikely]] {
            learnRow(lead);
        }
        return m_pairs[row * 256 + next];
    }

private:
    // The code pages, with the character Windows gives for bytes it cannot map.
    static constexpr std::pair<std::string_view, char16_t> kCodepages[] = {
        { "windows-949", u'?' },
        { "windows-932", u'\u30FB' },
        { "windows-936", u'?' },
        { "windows-950", u'?' },
    };
    // Single bytes that Windows maps and ICU's table of the code page does not.
    struct ExtraByte {
        std::string_view id;
        std::uint8_t byte;
        char16_t unit;
    };
    static constexpr ExtraByte kExtraBytes[] = {
        { "windows-932", 0x80, u'\u0080' },
        { "windows-932", 0xA0, u'\uF8F0' },
        { "windows-932", 0xFD, u'\uF8F1' },
        { "windows-932", 0xFE, u'\uF8F2' },
        { "windows-932", 0xFF, u'\uF8F3' },
    };

    static std::shared_ptr<const DoubleByteTable> learn(const std::string& id, char16_t defaultCharacter)
    {
        ConverterPtr converter = tryOpen(id);
        if (!converter) {
            return nullptr;
        }
        UErrorCode status = U_ZERO_ERROR;
        UBool starters[256] {};
        ucnv_getStarters(converter.get(), starters, &status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        auto table = std::make_shared<DoubleByteTable>(std::move(converter), defaultCharacter);
        for (int b = 0; b < 256; ++b) {
            table->m_isLead[b] = b >= 0x80 && starters[b];
            const char byte[1] = { static_cast<char>(b) };
            // Below 0x80 every byte is itself, controls too, which some of ICU's tables swap.
            table->m_single[b] = b < 0x80 ? static_cast<char16_t>(b)
                : table->m_isLead[b]      ? defaultCharacter
                                          : table->character({ byte, 1 });
        }
        for (const ExtraByte& extra : kExtraBytes) {
            if (extra.id == id) {
                table->m_single[extra.byte] = extra.unit;
            }
        }
        return table;
    }

    // One character of exactly these bytes, else the default character. Under m_mutex once the
    // table is shared.
    char16_t character(std::string_view bytes) const
    {
        ucnv_reset(m_converter.get());
        UChar units[4] {};
        UChar* target = units;
        const char* source = bytes.data();
        UErrorCode error = U_ZERO_ERROR;
        ucnv_toUnicode(
            m_converter.get(), &target, units + 4, &source, bytes.data() + bytes.size(), nullptr, true, &error);
        return U_SUCCESS(error) && target == units + 1 ? static_cast<char16_t>(units[0]) : m_default;
    }

    // The pairs of a lead byte, learnt when first asked for: a small log meets a few of the
    // code page's lead bytes, and learning them all, one conversion a pair, cost most of its run.
    void learnRow(std::uint8_t lead) const
    {
        const std::lock_guard lock(m_mutex);
        const std::size_t row = lead - 0x80;
        if (m_rowLearnt[row].load(std::memory_order_relaxed)) {
            return;
        }
        for (int next = 0; next < 256; ++next) {
            const char bytes[2] = { static_cast<char>(lead), static_cast<char>(next) };
            m_pairs[row * 256 + next] = character({ bytes, 2 });
        }
        m_rowLearnt[row].store(true, std::memory_order_release);
    }

    ConverterPtr m_converter;
    char16_t m_default;
    std::array<bool, 256> m_isLead {};
    std::array<char16_t, 256> m_single {};
    mutable std::mutex m_mutex; // learning a row: the converter and the row
    mutable std::array<std::atomic<bool>, 128> m_rowLearnt {};
    mutable std::vector<char16_t> m_pairs; // [(lead - 0x80) * 256 + next], a row once learnt
};

// Decodes with a DoubleByteTable, a lead byte at the end of a block kept for the next.
class DoubleByteDecoder : public Decoder {
public:
    explicit DoubleByteDecoder(std::shared_ptr<const DoubleByteTable> table)
        : m_table(std::move(table))
    {
    }

    void decode(std::span<const char> bytes, bool last, std::u16string& out) override
    {
        const DoubleByteTable& table = *m_table;
        std::size_t written = out.size();
        out.resize(written + bytes.size() + 1);
        char16_t* units = out.data();
        for (const char c : bytes) {
            const auto b = static_cast<std::uint8_t>(c);
            if (m_lead) {
                const std::uint8_t lead = *m_lead;
                m_lead.reset();
                if (b != 0) {
                    units[written++] = table.pair(lead, b);
                    continue;
                }
                units[written++] = table.single(lead);
            }
            if (table.isLead(b)) {
                m_lead = b;
                continue;
            }
            units[written++] = table.single(b);
        }
        if (last && m_lead) {
            units[written++] = table.single(*m_lead);
            m_lead.reset();
        }
        out.resize(written);
    }

private:
    std::shared_ptr<const DoubleByteTable> m_table;
    std::optional<std::uint8_t> m_lead;
};

} // namespace

std::optional<std::string> codepageId(std::string_view setting)
{
    if (setting.empty()) {
        return std::nullopt;
    }
    // Windows numbers its code pages; ICU knows them as "windows-N" (65001 among them).
    const bool isNumber = std::all_of(setting.begin(), setting.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::string name = isNumber ? "windows-" + std::string(setting) : std::string(setting);
    if (!tryOpen(name)) {
        return std::nullopt;
    }
    return name;
}

SystemCodepage systemCodepage()
{
    // Off Windows there is no ANSI code page: the logs come from Korean Windows, hence 949.
    if (const char* value = std::getenv(kCodepageVariable)) {
        return { value, kCodepageVariable };
    }
    return { "949", nullptr };
}

std::unique_ptr<Decoder> legacyDecoder(const std::string& id)
{
    if (std::shared_ptr<const DoubleByteTable> table = DoubleByteTable::forId(id)) {
        return std::make_unique<DoubleByteDecoder>(std::move(table));
    }
    return std::make_unique<IcuDecoder>(open(id));
}

std::unique_ptr<Decoder> utf8Decoder() { return std::make_unique<IcuDecoder>(open("UTF-8")); }

namespace {

// Writes what the code page lacks as Windows writes it: one "?" a UTF-16 unit. ICU's own
// substitution would drop the default-ignorable characters (zero widths, variation selectors,
// tags) instead, and give one "?" for a surrogate pair.
extern "C" void questionMarkEach(const void* /*context*/, UConverterFromUnicodeArgs* args, const UChar* /*units*/,
    int32_t length, UChar32 /*codePoint*/, UConverterCallbackReason reason, UErrorCode* status)
{
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) {
        return;
    }
    *status = U_ZERO_ERROR;
    for (int32_t k = 0; k < length && U_SUCCESS(*status); ++k) {
        ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
    }
}

} // namespace

std::string encodeLegacy(const std::string& id, std::u16string_view text)
{
    ConverterPtr converter = open(id);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), questionMarkEach, nullptr, nullptr, nullptr, &status);

    std::string out;
    const UChar* source = text.data();
    const UChar* sourceEnd = source + text.size();
    // Most text is ASCII or Hangul: two bytes per code unit bounds the common case.
    out.resize(std::max<std::size_t>(64, text.size() * 2 + 16));
    std::size_t written = 0;
    for (;;) {
        char* target = out.data() + written;
        char* targetEnd = out.data() + out.size();
        status = U_ZERO_ERROR;
        ucnv_fromUnicode(converter.get(), &target, targetEnd, &source, sourceEnd, nullptr, true, &status);
        written = static_cast<std::size_t>(target - out.data());
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status)) {
            throw Error(format(u"Cannot convert the report to code page \"%s\"", { fromUtf8(id) }));
        }
        break;
    }
    out.resize(written);
    return out;
}

bool hasOneOrTwoByteCharacters(const std::string& id)
{
    const ConverterPtr converter = tryOpen(id);
    if (!converter) {
        return false;
    }
    const UConverterType type = ucnv_getType(converter.get());
    return (type == UCNV_SBCS || type == UCNV_DBCS || type == UCNV_MBCS) && ucnv_getMaxCharSize(converter.get()) <= 2;
}

std::optional<DecodedBytes> decodeWithOffsets(const std::string& id, std::string_view bytes)
{
    if (const std::shared_ptr<const DoubleByteTable> table = DoubleByteTable::forId(id)) {
        DecodedBytes decoded;
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            const auto b = static_cast<std::uint8_t>(bytes[at]);
            decoded.offsets.push_back(static_cast<std::int32_t>(at));
            if (table->isLead(b) && at + 1 < bytes.size() && bytes[at + 1] != '\0') {
                decoded.units.push_back(table->pair(b, static_cast<std::uint8_t>(bytes[++at])));
            } else {
                decoded.units.push_back(table->single(b));
            }
        }
        return decoded;
    }
    const ConverterPtr converter = tryOpen(id);
    if (!converter) {
        return std::nullopt;
    }
    DecodedBytes decoded;
    decoded.units.assign(bytes.size() * 2 + 8, u'\0');
    decoded.offsets.assign(decoded.units.size(), -1);
    const char* source = bytes.data();
    UChar* target = decoded.units.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, decoded.units.data() + decoded.units.size(), &source,
        bytes.data() + bytes.size(), decoded.offsets.data(), true, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    decoded.units.resize(static_cast<std::size_t>(target - decoded.units.data()));
    decoded.offsets.resize(decoded.units.size());
    return decoded;
}

} // namespace tally::platform
