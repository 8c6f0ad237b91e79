// Case-insensitive keys with ICU's full Unicode case folding.

#include "tally/platform/case_key.h"

#include "tally/base/error.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <climits>

namespace tally::platform {

std::u16string caseKey(std::u16string_view text)
{
    if (text.empty()) {
        return {}; // an empty view may have no data, which ICU refuses
    }
    if (text.size() > INT32_MAX) {
        throw Error(u"Text too long to compare");
    }
    // Folding mostly keeps the length; when it grows (ß becomes ss), ICU says by how much.
    std::u16string folded(text.size(), u'\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), text.data(),
            static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            folded.assign(static_cast<std::size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status)) {
            throw Error(u"Cannot compare text");
        }
        folded.resize(static_cast<std::size_t>(length));
        break;
    }
    return folded;
}

} // namespace tally::platform
