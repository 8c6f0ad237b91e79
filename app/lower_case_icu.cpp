#include "app/lower_case.h"

#include <unicode/ustring.h>

namespace window_rules {

std::u16string toLower(std::u16string_view text)
{
    if (text.empty()) {
        return {};
    }
    // A few characters grow in lower case: the buffer is made larger when ICU asks for it.
    std::u16string lower(text.size() + 8, u'\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToLower(reinterpret_cast<UChar*>(lower.data()), static_cast<int32_t>(lower.size()),
            reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            lower.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) {
            return std::u16string(text); // not expected for valid arguments; the name as it is
        }
        lower.resize(static_cast<std::size_t>(length));
        return lower;
    }
}

} // namespace window_rules
