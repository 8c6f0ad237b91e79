/*
 * Lower-cases text through Windows in two calls, the first measuring the result and the second
 * filling it; when measuring fails, the text comes back unchanged.
 */
#include "app/lower_case.h"

#include <windows.h>

namespace window_rules {

std::u16string toLower(std::u16string_view text)
{
    if (text.empty()) {
        return {};
    }
    const auto* source = reinterpret_cast<const wchar_t*>(text.data());
    const int sourceLength = static_cast<int>(text.size());
    // The source length is given, so the count includes no terminating null.
    const int length
        = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, source, sourceLength, nullptr, 0, nullptr, nullptr, 0);
    if (length <= 0) {
        return std::u16string(text);
    }
    std::u16string lower(static_cast<std::size_t>(length), u'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, source, sourceLength,
        reinterpret_cast<wchar_t*>(lower.data()), length, nullptr, nullptr, 0);
    return lower;
}

} // namespace window_rules
