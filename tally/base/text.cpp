#include "tally/base/text.h"

#include "tally/base/utf8_decoder.h"
#include "tally/base/utf8_writer.h"

#include <type_traits>

namespace tally {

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
        const bool lead = (c & 0xFC00) == 0xD800;
        if (lead && i < n && (text[i] & 0xFC00) == 0xDC00) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i] - 0xDC00);
            ++i;
        } else if ((c & 0xF800) == 0xD800) {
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

namespace {

// The bytes writeUtf8() makes of text.
std::size_t utf8Length(std::u16string_view text)
{
    std::size_t length = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if ((c & 0xFC00) == 0xD800 && i + 1 < n && (text[i + 1] & 0xFC00) == 0xDC00) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    return length;
}

} // namespace

void appendUtf8(std::string& out, std::u16string_view text)
{
    // Written through a pointer into room made up front: three bytes a unit at most, or, for a long
    // text (a long line's name or item), the bytes counted first, as room for three would be most
    // of it to spare.
    constexpr std::size_t kCountedUnits = 1 << 16;
    const std::size_t start = out.size();
    if (text.size() > kCountedUnits) {
        // With a little to spare, so that a line end after it does not double the room.
        const std::size_t length = utf8Length(text);
        out.reserve(start + length + 64);
        out.resize(start + length);
    } else {
        out.resize(start + 3 * text.size());
    }
    char* end = writeUtf8(out.data() + start, text);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    appendUtf8(out, text);
    return out;
}

std::u16string fromUtf8(std::string_view text)
{
    std::u16string out;
    detail::appendDecodedUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out);
    return out;
}

namespace {

// A template, so that only the branch of this platform's kind of path is compiled.
template <typename Native> std::u16string nativePathText(const Native& native)
{
    // Windows paths are UTF-16 already; elsewhere they are bytes, taken as UTF-8.
    if constexpr (std::is_same_v<typename Native::value_type, wchar_t>) {
        return std::u16string(native.begin(), native.end());
    } else {
        return fromUtf8(native);
    }
}

} // namespace

std::u16string pathText(const std::filesystem::path& path) { return nativePathText(path.native()); }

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
