// Text conversion with ICU's converters.

#include "tally/platform/codec.h"

#include "tally/base/error.h"
#include "tally/base/text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdlib>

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
        throw Error(format(u"Unknown code page \"%s\"", {fromUtf8(name)}));
    }
    return converter;
}

// ICU converters carry state between calls, so a character split across two blocks decodes whole.
class IcuDecoder : public Decoder {
public:
    explicit IcuDecoder(ConverterPtr converter) : m_converter(std::move(converter)) {}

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
        return {value, kCodepageVariable};
    }
    return {"949", nullptr};
}

std::unique_ptr<Decoder> legacyDecoder(const std::string& id)
{
    return std::make_unique<IcuDecoder>(open(id));
}

std::unique_ptr<Decoder> utf8Decoder()
{
    return std::make_unique<IcuDecoder>(open("UTF-8"));
}

std::string encodeLegacy(const std::string& id, std::u16string_view text)
{
    ConverterPtr converter = open(id);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setSubstChars(converter.get(), "?", 1, &status);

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
            throw Error(format(u"Cannot convert the report to code page \"%s\"", {fromUtf8(id)}));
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
