/*
 * Asks Windows for the text of an error code, falls back to the bare number when there is none,
 * and trims the end of either.
 */
#include "tally/platform/system_text_win32.h"

namespace tally::platform {

std::u16string systemErrorText(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD length
        = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text;
    if (length > 0 && buffer != nullptr) {
        text.assign(buffer, buffer + length);
    } else {
        text = u"System error " + [](DWORD n) {
            const std::string digits = std::to_string(n);
            return std::u16string(digits.begin(), digits.end());
        }(error);
    }
    ::LocalFree(buffer);
    // System messages tend to end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (
        !text.empty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.')) {
        text.pop_back();
    }
    return text;
}

} // namespace tally::platform
