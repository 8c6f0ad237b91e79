// The system's words for an errno value, for the messages of files on POSIX.

#include "tally/platform/system_text_posix.h"

#include "tally/base/text.h"

#include <cstring>

namespace tally::platform {

std::u16string systemErrorText(int errorNumber)
{
    std::u16string text = fromUtf8(std::strerror(errorNumber));
    while (
        !text.empty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.')) {
        text.pop_back();
    }
    return text;
}

} // namespace tally::platform
