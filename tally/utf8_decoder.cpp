/*
 * Appends the UTF-16 form of UTF-8 bytes to out, checking every sequence against the allowed byte
 * ranges, so that ill-formed bytes come out as U+FFFD and decoding goes on after them.
 */
#include "tally/utf8_decoder.h"

namespace tally::detail {

void appendDecodedUtf8(const std::uint8_t* text, std::size_t length, std::u16string& out)
{
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t lead = text[i];
        if (lead < 0x80) {
            out.push_back(lead);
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
            // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F
            // a surrogate. The limits for F0 and F4 likewise shut out overlong forms and values
            // past U+10FFFF.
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
            out.push_back(u'\uFFFD');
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
            out.push_back(u'\uFFFD'); // the lead and the valid bytes after it, as one
        } else if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // 0xD7C0 is 0xD800 less 0x10000 >> 10, which saves a subtraction: U+1F600 gives D7C0 +
            // 7D = D83D, then DE00.
            out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        }
        // A byte that did not fit is read again as a lead: E2 82 41 gives U+FFFD, then A.
        i = j;
    }
}

} // namespace tally::detail
