// Where the characters of a Windows code page begin and end: from the code page's lead bytes, the
// shape of UTF-8 and GB18030, or for code pages with shifts, the ends of lines.

#include "tally/platform/codec_boundaries_win32.h"

#include <algorithm>

namespace tally::platform::detail {

namespace {

constexpr UINT kGb18030 = 54936;

// How many bytes of UTF-8 text end on a character boundary: a lead byte among the last three
// whose sequence runs past the end waits for the rest.
std::size_t completeUtf8Length(std::span<const char> text)
{
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
        const auto b = static_cast<unsigned char>(text[text.size() - back]);
        if (b >= 0xC0) {
            const std::size_t needs = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return needs > back ? text.size() - back : text.size();
        }
        if (b < 0x80) {
            break;
        }
    }
    return text.size();
}

// GB18030's characters take one byte (below 0x80), two (a lead byte 0x81-0xFE, then
// 0x40-0x7E or 0x80-0xFE) or four (lead, digit, lead, digit). The second byte tells which, so
// the text is walked from its start, which is always a boundary. A lead byte that begins
// neither is taken to stand alone, as GB18030's decoders take it. (Wine has no GB18030, so
// only Windows can tell whether its decoder groups such bytes otherwise.)
std::size_t wholeGb18030Length(std::span<const char> text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto isLead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto isDigit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isLead(byte(i))) {
            ++i;
            continue;
        }
        if (i + 1 == text.size()) {
            break;
        }
        const unsigned char second = byte(i + 1);
        if (isDigit(second)) {
            if (i + 3 >= text.size()) {
                break;
            }
            i += isLead(byte(i + 2)) && isDigit(byte(i + 3)) ? 4 : 1;
        } else {
            i += (second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE) ? 2 : 1;
        }
    }
    return i;
}

} // namespace

std::optional<LeadBytes> leadBytes(UINT codepage)
{
    CPINFO info {};
    if (!::GetCPInfo(codepage, &info)) {
        return std::nullopt;
    }
    LeadBytes lead;
    lead.maxCharSize = info.MaxCharSize;
    for (int k = 0; k + 1 < MAX_LEADBYTES && info.LeadByte[k] != 0; k += 2) {
        for (int b = info.LeadByte[k]; b <= info.LeadByte[k + 1]; ++b) {
            lead.isLead[static_cast<std::size_t>(b)] = true;
        }
    }
    return lead;
}

Boundaries::Boundaries(UINT codepage)
{
    if (codepage == CP_UTF8) {
        m_shape = Shape::Utf8;
    } else if (codepage == kGb18030) {
        m_shape = Shape::Gb18030;
    } else if (const std::optional<LeadBytes> lead = leadBytes(codepage); lead && lead->maxCharSize <= 2) {
        m_shape = lead->maxCharSize <= 1 ? Shape::SingleByte : Shape::LeadBytes;
        m_isLead = lead->isLead;
    }
}

std::size_t Boundaries::wholeLength(std::span<const char> text, std::size_t fresh) const
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    switch (m_shape) {
    case Shape::SingleByte:
        return text.size();
    case Shape::LeadBytes: {
        // A byte that cannot lead ends a character, whether it stood alone or second in a
        // pair; the lead bytes after it pair up, and an odd one out at the end waits for its
        // second byte.
        std::size_t leads = 0;
        while (leads < text.size() && m_isLead[byte(text.size() - 1 - leads)]) {
            ++leads;
        }
        return leads % 2 == 1 ? text.size() - 1 : text.size();
    }
    case Shape::Utf8:
        return completeUtf8Length(text);
    case Shape::Gb18030:
        return wholeGb18030Length(text);
    case Shape::Stateful:
        break;
    }
    // Where a character begins depends on the escape sequences or shifts before it, which can
    // be far back. These code pages are back in their first state at the end of a line (UTF-7
    // ends a shifted run at a line end; ISO-2022-JP and HZ text must), so the text is cut after
    // its last line end, and a line holds back no more than itself.
    for (std::size_t i = text.size(); i > fresh; --i) {
        if (byte(i - 1) == '\n' || byte(i - 1) == '\r') {
            return i;
        }
    }
    return 0;
}

} // namespace tally::platform::detail
