/*
 * Turns a code page setting into an ICU converter name and encodes UTF-16 text into that code
 * page. A Codepage keeps just the name, which fromSetting() accepts after opening a converter once
 * as a trial; system() finds the setting and goes through the same check. openConverter() then
 * opens a new converter at each call, owned by the caller, and encode() works on one of its own.
 */
#include "tally/codepage.h"

#include "tally/error.h"
#include "tally/text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tally {

void ConverterCloser::operator()(UConverter* converter) const noexcept
{
    ucnv_close(converter);
}

namespace {

constexpr std::string_view kSettingVariable = "DONATION_TALLY_CODEPAGE";

ConverterPtr tryOpen(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return converter;
}

// Windows numbers its code pages; ICU knows them as "windows-N" (65001 among them).
std::string converterNameFor(std::string_view setting)
{
    // The empty test is needed because all_of is true of an empty range. "949" becomes
    // "windows-949", while a name such as "euc-kr" goes to ICU as written.
    const bool isNumber = !setting.empty()
        && std::all_of(setting.begin(), setting.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (isNumber) {
        return "windows-" + std::string(setting);
    }
    return std::string(setting);
}

} // namespace

Codepage Codepage::fromSetting(std::string_view setting)
{
    const std::string name = converterNameFor(setting);
    if (setting.empty() || !tryOpen(name)) {
        throw Error(format(u"Unknown code page \"%s\"", {fromUtf8(setting)}));
    }
    return Codepage(name);
}

Codepage Codepage::system()
{
#ifdef _WIN32
    return fromSetting(std::to_string(GetACP()));
#else
    const char* value = std::getenv(std::string(kSettingVariable).c_str());
    // Null means the variable is unset. One that is set but empty goes on to fromSetting(), which
    // throws.
    if (value == nullptr) {
        return fromSetting("949");
    }
    try {
        return fromSetting(value);
    } catch (const Error& error) {
        throw Error(error.message() + u" in " + fromUtf8(kSettingVariable));
    }
#endif
}

ConverterPtr Codepage::openConverter() const
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(m_converterName.c_str(), &status));
    if (U_FAILURE(status)) {
        throw Error(format(u"Unknown code page \"%s\"", {fromUtf8(m_converterName)}));
    }
    return converter;
}

std::string Codepage::encode(std::u16string_view text) const
{
    ConverterPtr converter = openConverter();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
    // A converter that refuses a one-byte substitute keeps its own: that failure is dropped here.
    status = U_ZERO_ERROR;

    std::string out;
    const UChar* source = text.data();
    const UChar* sourceEnd = source + text.size();
    // Most text is ASCII or Hangul: two bytes per code unit bounds the common case.
    out.resize(std::max<std::size_t>(64, text.size() * 2 + 16));
    std::size_t written = 0;
    // Each call moves source and target on, so a full buffer costs no repeated work. The count
    // written is taken before the resize, which may move the bytes. A text of 100 units starts
    // with 216 bytes, then gets 432.
    for (;;) {
        char* target = out.data() + written;
        char* targetEnd = out.data() + out.size();
        status = U_ZERO_ERROR;
        ucnv_fromUnicode(converter.get(), &target, targetEnd, &source, sourceEnd, nullptr, true, &status);
        written = static_cast<std::size_t>(target - out.data());
        // Tested before U_FAILURE, which is true of an overflow too.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status)) {
            throw Error(format(u"Cannot convert the report to code page \"%s\"", {fromUtf8(m_converterName)}));
        }
        break;
    }
    out.resize(written);
    return out;
}

} // namespace tally
