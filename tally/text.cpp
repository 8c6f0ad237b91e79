/*
 * Converts text between UTF-16 and UTF-8 and fills in message patterns. toUtf8 hands an empty
 * string to appendUtf8, which makes room for the longest possible result, lets writeUtf8 fill it
 * and cuts off what was not used. Ill-formed input does not stop a conversion: U+FFFD takes its
 * place, whichever way the text goes.
 */
#include "tally/text.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace tally {

// out must have room for three bytes per UTF-16 unit of text. Returns the position after the last
// byte written; no terminating zero is added.
char* writeUtf8(char* out, std::u16string_view text)
{
    char* p = out;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        char32_t c = text[i++];
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
            continue;
        }
        // A pair such as D83D DE00 becomes U+1F600 and uses up both units. A surrogate without its
        // partner is replaced, as UTF-8 has no form for it.
        if (U16_IS_LEAD(c) && i < n && U16_IS_TRAIL(text[i])) {
            c = U16_GET_SUPPLEMENTARY(c, text[i]);
            ++i;
        } else if (U16_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            // Two units became four bytes: still within three per unit.
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

void appendUtf8(std::string& out, std::u16string_view text)
{
    // Written through a pointer into room made up front.
    const std::size_t start = out.size();
    out.resize(start + 3 * text.size());
    char* end = writeUtf8(out.data() + start, text);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendUtf8(out, text);
    return out;
}

std::u16string fromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        // Moves i past the bytes it read, which is why the loop has no step of its own.
        U8_NEXT_OR_FFFD(s, i, length, c);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(U16_LEAD(c));
            out.push_back(U16_TRAIL(c));
        }
    }
    return out;
}

std::u16string pathText(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::wstring& native = path.native();
    return std::u16string(native.begin(), native.end());
#else
    return fromUtf8(path.native());
#endif
}

// Each %s takes the next argument, from left to right. Once the arguments run out, a further %s
// stays as written; inserted text is not searched for %s.
std::u16string format(std::u16string_view pattern, std::initializer_list<std::u16string_view> args)
{
    std::u16string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's' && arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

} // namespace tally
