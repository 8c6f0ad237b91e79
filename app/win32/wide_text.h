#pragma once

#include <string>
#include <string_view>

// On Windows wchar_t is a UTF-16 code unit, so the core's text and the API's text share their
// bytes; these only change the type.

inline std::u16string_view asUtf16(std::wstring_view text)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return { reinterpret_cast<const char16_t*>(text.data()), text.size() };
}

inline std::wstring toWide(std::u16string_view text)
{
    return { reinterpret_cast<const wchar_t*>(text.data()), text.size() };
}
