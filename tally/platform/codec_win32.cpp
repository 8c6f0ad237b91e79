// Text conversion with the Win32 services: MultiByteToWideChar and WideCharToMultiByte.

#include "tally/platform/codec.h"

#include "tally/error.h"
#include "tally/text.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>

namespace tally::platform {

namespace {

constexpr const char* kCodepageVariable = "DONATION_TALLY_CODEPAGE";

UINT codepageNumber(const std::string& id)
{
    UINT number = 0;
    std::from_chars(id.data(), id.data() + id.size(), number);
    return number;
}

int checkedLength(std::size_t size)
{
    if (size > INT_MAX) {
        throw Error(u"Cannot decode the log");
    }
    return static_cast<int>(size);
}

// Decodes bytes as the platform does, "without error checking": no flags, so bytes that do not
// decode become the code page's default character and nothing fails.
void appendDecoded(UINT codepage, std::span<const char> bytes, std::u16string& out)
{
    if (bytes.empty()) {
        return;
    }
    const int length = checkedLength(bytes.size());
    const std::size_t start = out.size();
    // No code page yields more UTF-16 units than it read bytes.
    out.resize(start + bytes.size());
    const int written = ::MultiByteToWideChar(
        codepage, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(out.data() + start), length);
    if (written <= 0) {
        out.resize(start);
        throw Error(u"Cannot decode the log");
    }
    out.resize(start + static_cast<std::size_t>(written));
}

// How many bytes of UTF-8 text end on a character boundary: a lead byte among the last three
// whose sequence runs past the end waits for the rest.
std::size_t completeUtf8Length(std::string_view text)
{
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
        const auto b = static_cast<unsigned char>(text[text.size() - back]);
        if (b >= 0xC0) {
            const std::size_t needs = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return needs > back ? text.size() - back : text.size();
        }
        if (b < 0x80) {
            break;
        }
    }
    return text.size();
}

// Which bytes begin a character of two bytes, from the code page's own description.
struct LeadBytes {
    std::array<bool, 256> isLead {};
    UINT maxCharSize = 0;
};

std::optional<LeadBytes> leadBytes(UINT codepage)
{
    CPINFO info {};
    if (!::GetCPInfo(codepage, &info)) {
        return std::nullopt;
    }
    LeadBytes lead;
    lead.maxCharSize = info.MaxCharSize;
    for (int k = 0; k + 1 < MAX_LEADBYTES && info.LeadByte[k] != 0; k += 2) {
        for (int b = info.LeadByte[k]; b <= info.LeadByte[k + 1]; ++b) {
            lead.isLead[static_cast<std::size_t>(b)] = true;
        }
    }
    return lead;
}

// MultiByteToWideChar keeps nothing from one call to the next, so a decoder holds back the bytes
// of a character that a block cuts in two, and puts them in front of the next block.
class Win32Decoder : public Decoder {
public:
    Win32Decoder(UINT codepage, std::optional<LeadBytes> lead) : m_codepage(codepage), m_lead(std::move(lead)) {}

    void decode(std::span<const char> bytes, bool last, std::u16string& out) override
    {
        std::span<const char> text = bytes;
        if (!m_carry.empty()) {
            m_carry.append(bytes.data(), bytes.size());
            text = m_carry;
        }
        const std::size_t whole = last ? text.size() : completeLength(text);
        std::string carry(text.data() + whole, text.size() - whole);
        appendDecoded(m_codepage, text.first(whole), out);
        m_carry = std::move(carry);
    }

private:
    // How many bytes of text end on a character boundary.
    std::size_t completeLength(std::span<const char> text) const
    {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        if (m_codepage == CP_UTF8) {
            return completeUtf8Length(std::string_view(text.data(), text.size()));
        }
        if (!m_lead) {
            // Characters the platform does not describe: decoded at once, when the text is whole.
            return 0;
        }
        if (m_lead->maxCharSize <= 1) {
            return text.size();
        }
        // A byte that cannot lead ends a character, whether it stood alone or second in a pair; the
        // lead bytes after it pair up, and an odd one out at the end waits for its second byte.
        std::size_t leads = 0;
        while (leads < text.size() && m_lead->isLead[byte(text.size() - 1 - leads)]) {
            ++leads;
        }
        return leads % 2 == 1 ? text.size() - 1 : text.size();
    }

    UINT m_codepage;
    std::optional<LeadBytes> m_lead; // nullopt where the code page has characters of more than two bytes
    std::string m_carry;
};

std::unique_ptr<Decoder> decoderFor(UINT codepage)
{
    std::optional<LeadBytes> lead = leadBytes(codepage);
    if (lead && lead->maxCharSize > 2) {
        lead.reset();
    }
    return std::make_unique<Win32Decoder>(codepage, std::move(lead));
}

} // namespace

std::optional<std::string> codepageId(std::string_view setting)
{
    // Windows knows its code pages by number alone.
    UINT number = 0;
    const auto [end, error] = std::from_chars(setting.data(), setting.data() + setting.size(), number);
    if (setting.empty() || error != std::errc() || end != setting.data() + setting.size() || number == 0) {
        return std::nullopt;
    }
    CPINFO info {};
    if (!::IsValidCodePage(number) || !::GetCPInfo(number, &info)) {
        return std::nullopt;
    }
    return std::to_string(number);
}

SystemCodepage systemCodepage()
{
    // A setting in the environment, as everywhere; else the system's ANSI code page.
    std::wstring value(32767, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"DONATION_TALLY_CODEPAGE", value.data(), static_cast<DWORD>(value.size()));
    if (length > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
        value.resize(std::min<std::size_t>(length, value.size()));
        return {toUtf8(std::u16string(value.begin(), value.end())), kCodepageVariable};
    }
    return {std::to_string(::GetACP()), nullptr};
}

std::unique_ptr<Decoder> legacyDecoder(const std::string& id)
{
    return decoderFor(codepageNumber(id));
}

std::unique_ptr<Decoder> utf8Decoder()
{
    // Not MultiByteToWideChar: it counts the U+FFFD of an invalid sequence otherwise than ICU, and
    // Wine otherwise than Windows. The core's own decoder, which the fast path uses on every
    // platform, makes the plain path agree with it, and a log decode alike everywhere.
    class Utf8Decoder : public Decoder {
    public:
        void decode(std::span<const char> bytes, bool last, std::u16string& out) override
        {
            m_carry.append(bytes.data(), bytes.size());
            const std::size_t whole = last ? m_carry.size() : completeUtf8Length(m_carry);
            out += fromUtf8(std::string_view(m_carry).substr(0, whole));
            m_carry.erase(0, whole);
        }

    private:
        std::string m_carry;
    };
    return std::make_unique<Utf8Decoder>();
}

std::string encodeLegacy(const std::string& id, std::u16string_view text)
{
    if (text.empty()) {
        return {};
    }
    // No flags and no default character of our own: the platform's best fit, else its default
    // character, as Windows programs get unless they ask otherwise.
    const UINT codepage = codepageNumber(id);
    const auto* units = reinterpret_cast<const wchar_t*>(text.data());
    const int length = checkedLength(text.size());
    const int size = ::WideCharToMultiByte(codepage, 0, units, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size <= 0 || ::WideCharToMultiByte(codepage, 0, units, length, out.data(), size, nullptr, nullptr) != size) {
        throw Error(format(u"Cannot convert the report to code page \"%s\"", {fromUtf8(id)}));
    }
    return out;
}

bool hasOneOrTwoByteCharacters(const std::string& id)
{
    const std::optional<LeadBytes> lead = leadBytes(codepageNumber(id));
    return lead && lead->maxCharSize <= 2;
}

std::optional<DecodedBytes> decodeWithOffsets(const std::string& id, std::string_view bytes)
{
    // MultiByteToWideChar tells nothing of offsets, so the bytes are decoded a character at a
    // time, cut where the code page's lead bytes say. A pair that the platform does not take as
    // one character (its two bytes decode as they would apart) counts as two.
    const UINT codepage = codepageNumber(id);
    const std::optional<LeadBytes> lead = leadBytes(codepage);
    if (!lead || lead->maxCharSize > 2) {
        return std::nullopt;
    }
    DecodedBytes decoded;
    std::u16string pair;
    std::u16string apart;
    const auto add = [&](const std::u16string& units, std::size_t offset) {
        decoded.units += units;
        decoded.offsets.insert(decoded.offsets.end(), units.size(), static_cast<std::int32_t>(offset));
    };
    try {
        for (std::size_t i = 0; i < bytes.size();) {
            const bool isLead = lead->isLead[static_cast<unsigned char>(bytes[i])] && i + 1 < bytes.size();
            pair.clear();
            appendDecoded(codepage, std::span(bytes.data() + i, isLead ? 2 : 1), pair);
            if (isLead) {
                apart.clear();
                appendDecoded(codepage, std::span(bytes.data() + i, 1), apart);
                const std::size_t firstLength = apart.size();
                appendDecoded(codepage, std::span(bytes.data() + i + 1, 1), apart);
                if (pair == apart) {
                    add(apart.substr(0, firstLength), i);
                    ++i;
                    continue;
                }
            }
            add(pair, i);
            i += isLead ? 2 : 1;
        }
    } catch (const Error&) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace tally::platform
