// Text conversion with the Win32 services: MultiByteToWideChar and WideCharToMultiByte. Where a
// code page's characters begin and end, for a decoder to cut its bytes between two, is in
// codec_boundaries_win32.cpp.

#include "tally/platform/codec_win32.h"

#include "tally/platform/codec_boundaries_win32.h"

#include "tally/base/error.h"
#include "tally/base/text.h"
#include "tally/base/utf8_decoder.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <climits>

namespace tally::platform {

using detail::Boundaries;
using detail::leadBytes;
using detail::LeadBytes;

namespace {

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

// Decodes bytes, at most INT_MAX of them, in one call. flags 0 is "without error checking": bytes
// that do not decode become the code page's default character and nothing fails. With
// MB_ERR_INVALID_CHARS it returns false, out unchanged, where bytes do not decode.
bool appendDecodedOnce(UINT codepage, DWORD flags, std::span<const char> bytes, std::u16string& out)
{
    if (bytes.empty()) {
        return true;
    }
    const int length = checkedLength(bytes.size());
    const std::size_t start = out.size();
    // No code page yields more UTF-16 units than it read bytes.
    out.resize(start + bytes.size());
    const int written = ::MultiByteToWideChar(
        codepage, flags, bytes.data(), length, reinterpret_cast<wchar_t*>(out.data() + start), length);
    if (written <= 0) {
        out.resize(start);
        if (flags != 0 && ::GetLastError() == ERROR_NO_UNICODE_TRANSLATION) {
            return false;
        }
        throw Error(u"Cannot decode the log");
    }
    out.resize(start + static_cast<std::size_t>(written));
    return true;
}

void appendDecoded(UINT codepage, std::span<const char> bytes, std::u16string& out)
{
    appendDecodedOnce(codepage, 0, bytes, out);
}

// MultiByteToWideChar keeps nothing from one call to the next, so a decoder holds back the bytes
// of a character that a block cuts in two, and puts them in front of the next block. It also
// takes an int for a length: text longer than that is given to it in pieces cut between two
// characters.
class Win32Decoder : public Decoder {
public:
    Win32Decoder(UINT codepage, std::size_t mostBytesPerCall)
        : m_codepage(codepage)
        , m_boundaries(codepage)
        , m_mostBytesPerCall(mostBytesPerCall)
    {
    }

    void decode(std::span<const char> bytes, bool last, std::u16string& out) override
    {
        std::span<const char> text = bytes;
        std::size_t fresh = 0;
        if (!m_carry.empty()) {
            fresh = m_carry.size();
            m_carry.append(bytes.data(), bytes.size());
            text = m_carry;
        }
        const std::size_t whole = last ? text.size() : m_boundaries.wholeLength(text, fresh);
        if (whole == 0) {
            if (m_carry.empty()) {
                m_carry.assign(bytes.data(), bytes.size());
            }
            return;
        }
        for (std::span<const char> rest = text.first(whole); !rest.empty();) {
            std::size_t piece = rest.size();
            if (piece > m_mostBytesPerCall) {
                // A line longer than a call takes, in a code page that can be cut only at line
                // ends, is cut where it must be.
                piece = m_boundaries.wholeLength(rest.first(m_mostBytesPerCall), 0);
                piece = piece == 0 ? m_mostBytesPerCall : piece;
            }
            decodePiece(rest.first(piece), out);
            rest = rest.subspan(piece);
        }
        if (text.data() == m_carry.data()) {
            m_carry.erase(0, whole);
        } else {
            m_carry.assign(text.data() + whole, text.size() - whole);
        }
    }

protected:
    virtual void decodePiece(std::span<const char> piece, std::u16string& out)
    {
        appendDecoded(m_codepage, piece, out);
    }

private:
    UINT m_codepage;
    Boundaries m_boundaries;
    std::size_t m_mostBytesPerCall;
    std::string m_carry;
};

// UTF-8 decoded by the platform, with error checking, so that the reference path does not merely
// repeat the fast path's own decoder. Where the bytes do not decode, MultiByteToWideChar counts the
// U+FFFD of an invalid sequence otherwise than ICU, and Wine otherwise than Windows: there the
// tool's own decoder serves, so that a log decodes alike everywhere.
class Utf8Decoder : public Win32Decoder {
public:
    explicit Utf8Decoder(std::size_t mostBytesPerCall)
        : Win32Decoder(CP_UTF8, mostBytesPerCall)
    {
    }

private:
    void decodePiece(std::span<const char> piece, std::u16string& out) override
    {
        if (!appendDecodedOnce(CP_UTF8, MB_ERR_INVALID_CHARS, piece, out)) {
            tally::detail::appendDecodedUtf8(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(), out);
        }
    }
};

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
    const std::string_view variable(kCodepageVariable);
    const std::wstring name(variable.begin(), variable.end());
    std::wstring value(32767, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
        value.resize(std::min<std::size_t>(length, value.size()));
        return {toUtf8(std::u16string(value.begin(), value.end())), kCodepageVariable};
    }
    return {std::to_string(::GetACP()), nullptr};
}

std::unique_ptr<Decoder> legacyDecoder(const std::string& id)
{
    return detail::legacyDecoder(codepageNumber(id), detail::kMostBytesPerCall);
}

std::unique_ptr<Decoder> utf8Decoder()
{
    return detail::utf8Decoder(detail::kMostBytesPerCall);
}

std::string encodeLegacy(const std::string& id, std::u16string_view text)
{
    if (text.empty()) {
        return {};
    }
    // Without best fit: a character the code page lacks becomes its default character ("?"), as
    // with ICU, rather than a look-alike. Best fit makes "＝", "＋", "－", "＠" and U+2212 the signs
    // a spreadsheet takes for a formula, in 1252, 1250, 437 and the other code pages of Western
    // Windows. The code pages that take no such flag refuse it: UTF-8, UTF-7 and GB18030, which
    // hold every character anyway, and the ISO-2022 and ISCII ones, converted as Windows does by
    // default. Either way the report's guard looks at what the conversion makes of a field.
    const UINT codepage = codepageNumber(id);
    const auto* units = reinterpret_cast<const wchar_t*>(text.data());
    const int length = checkedLength(text.size());
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int size = ::WideCharToMultiByte(codepage, flags, units, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        size = ::WideCharToMultiByte(codepage, flags, units, length, nullptr, 0, nullptr, nullptr);
    }
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size <= 0
        || ::WideCharToMultiByte(codepage, flags, units, length, out.data(), size, nullptr, nullptr) != size) {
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

namespace detail {

std::unique_ptr<Decoder> legacyDecoder(unsigned codepage, std::size_t mostBytesPerCall)
{
    return std::make_unique<Win32Decoder>(codepage, mostBytesPerCall);
}

std::unique_ptr<Decoder> utf8Decoder(std::size_t mostBytesPerCall)
{
    return std::make_unique<Utf8Decoder>(mostBytesPerCall);
}

} // namespace detail

} // namespace tally::platform
