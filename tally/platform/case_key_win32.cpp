// Case-insensitive keys from the sort keys of the user's default locale.
//
// The tables need keys rather than a comparison. A sort key made with NORM_IGNORECASE has the
// property that two keys are byte for byte equal exactly when CompareStringEx, with the same
// locale and flag, calls the two texts equal; so matching by key is matching as the platform
// compares, ß and ss or characters it ignores included.

#include "tally/platform/case_key.h"

#include "tally/base/error.h"

#include <windows.h>

#include <climits>

namespace tally::platform {

std::u16string caseKey(std::u16string_view text)
{
    if (text.empty()) {
        return {};
    }
    if (text.size() > INT_MAX / 8) {
        throw Error(u"Text too long to compare");
    }
    constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;
    const auto* units = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    std::string bytes(text.size() * 4 + 16, '\0');
    int size = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, kFlags, units, length,
        reinterpret_cast<wchar_t*>(bytes.data()), static_cast<int>(bytes.size()), nullptr, nullptr, 0);
    if (size == 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        size = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, kFlags, units, length, nullptr, 0, nullptr, nullptr, 0);
        bytes.assign(static_cast<std::size_t>(std::max(size, 0)), '\0');
        size = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, kFlags, units, length,
            reinterpret_cast<wchar_t*>(bytes.data()), static_cast<int>(bytes.size()), nullptr, nullptr, 0);
    }
    if (size <= 0) {
        throw Error(u"Cannot compare text");
    }
    // A sort key is bytes (its size counts bytes) ending in one zero byte and holding no other, so
    // two of them packed two bytes a unit, an odd one padded with a zero, stay apart.
    bytes.resize(static_cast<std::size_t>(size) + static_cast<std::size_t>(size) % 2, '\0');
    std::u16string key(bytes.size() / 2, u'\0');
    for (std::size_t k = 0; k < key.size(); ++k) {
        key[k] = static_cast<char16_t>((static_cast<unsigned char>(bytes[2 * k]) << 8) | static_cast<unsigned char>(bytes[2 * k + 1]));
    }
    return key;
}

} // namespace tally::platform
