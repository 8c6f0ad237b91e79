/*
 * Tells a log's encoding from its first bytes alone, by plain comparison with fixed marks.
 */
#include "tally/rules/log_encoding.h"

#include <cstring>
#include <string_view>

namespace tally {

std::pair<LogEncoding, std::size_t> detectByteOrderMark(std::span<const char> start)
{
    const auto startsWith = [&](std::string_view mark) {
        // Size is tested first, so a start shorter than the mark, even an empty one, fails without
        // being read past its end.
        return start.size() >= mark.size() && std::memcmp(start.data(), mark.data(), mark.size()) == 0;
    };
    if (startsWith("\xFF\xFE")) {
        return {LogEncoding::Utf16LE, 2};
    }
    if (startsWith("\xFE\xFF")) {
        return {LogEncoding::Utf16BE, 2};
    }
    if (startsWith("\xEF\xBB\xBF")) {
        return {LogEncoding::Utf8, 3};
    }
    return {LogEncoding::Legacy, 0};
}

} // namespace tally
