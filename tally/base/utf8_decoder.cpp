#include "tally/base/utf8_decoder.h"

namespace tally::detail {

void appendDecodedUtf8(const std::uint8_t* text, std::size_t length, std::u16string& out)
{
    // Written through a pointer into room made up front: no byte gives more than one unit (a
    // four-byte sequence gives two).
    const std::size_t start = out.size();
    out.resize(start + length);
    char16_t* p = out.data() + start;
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t lead = text[i];
        if (lead < 0x80) {
            *p++ = lead;
            ++i;
            continue;
        }
        // The ranges of well-formed sequences; the second byte's range depends on the lead.
        std::size_t needed;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        char32_t c;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            c = lead & 0x0F;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            c = lead & 0x07;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            *p++ = u'\uFFFD';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool complete = true;
        for (std::size_t k = 0; k < needed; ++k, ++j) {
            if (j >= length || text[j] < low || text[j] > high) {
                complete = false;
                break;
            }
            c = (c << 6) | (text[j] & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (!complete) {
            *p++ = u'\uFFFD'; // the lead and the valid bytes after it, as one
        } else if (c < 0x10000) {
            *p++ = static_cast<char16_t>(c);
        } else {
            *p++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
            *p++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        }
        i = j;
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

} // namespace tally::detail
