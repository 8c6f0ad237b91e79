// The Windows decoders against one call of MultiByteToWideChar over the whole text. Fed in blocks
// of many small sizes, with each conversion call given only a few bytes (a log of more than 2 GiB
// in small), they must give the same text, and hold back no more than a character.

#include "tally/platform/codec_win32.h"
#include "tally/text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <string>

namespace {

namespace detail = tally::platform::detail;
using detail::kMostBytesPerCall;

std::string encoded(unsigned codepage, std::u16string_view text)
{
    const auto* units = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const int size = ::WideCharToMultiByte(codepage, 0, units, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(codepage, 0, units, length, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

std::u16string decodedAtOnce(unsigned codepage, std::string_view bytes)
{
    std::u16string out(bytes.size(), u'\0');
    const int length = ::MultiByteToWideChar(codepage, 0, bytes.data(), static_cast<int>(bytes.size()),
        reinterpret_cast<wchar_t*>(out.data()), static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(std::max(length, 0)));
    return out;
}

std::u16string decodedInBlocks(tally::platform::Decoder& decoder, std::string_view bytes, std::size_t block)
{
    std::u16string out;
    for (std::size_t at = 0; at < bytes.size(); at += block) {
        decoder.decode(std::span(bytes.data() + at, std::min(block, bytes.size() - at)), false, out);
    }
    return out;
}

const char16_t kHangul[] = u"[미나] 'Rose 5개' 기증 했습니다\r\n";

TEST(Win32Decoder, BlocksAndShortCallsGiveTheTextOfOneCall)
{
    const struct {
        const char* label;
        unsigned codepage;
        std::string bytes; // every case ends in a line end, after which no code page holds anything back
        std::size_t fewestPerCall = 4;
    } cases[] = {
        {"CP949", 949, encoded(949, kHangul) + "\xB0 \xB0\r\n\xB0\xB0\xB0\xFF\x80" + encoded(949, kHangul)},
        {"CP932", 932, encoded(932, u"[ゼソゾ表] '能力 3個' ｱｲｳ\r\n") + "\x83\r\n\x81\x81\x81 \xA0\xFD\r\n"},
        {"CP936", 936, encoded(936, u"[玫瑰] '花 3个' 捐赠了 丂\r\n") + "\x81 \x81\x81\x81\xFF\r\n"},
        {"CP950", 950, encoded(950, u"[許功蓋] '玫瑰 3個'\r\n") + "\xA4 \xA4\xA4\xA4\x80\r\n"},
        {"CP1252", 1252, encoded(1252, u"[Zoë] 'Rosé 3' \u20AC\u2019\r\n") + "\x81\x8D\x8F\x90\x9D\r\n"},
        // One, two and four bytes a character; stray lead bytes, and a lead and a digit that
        // begin no character.
        {"GB18030", 54936,
            encoded(54936, u"[玫瑰] 'Rosé 3' \u0080\U0001F339 가나 \uFFFD\r\n")
                + "\x81 \x81\x30\x41\x81\x30\x81\xFF\x80\r\n" + encoded(54936, kHangul)},
        // Shifted runs of base64, ended by "-", by a line end, or by another character. It is cut
        // only at line ends, so no call is given less than a line.
        {"UTF-7", 65000,
            encoded(65000, kHangul) + "+AGE-+AGEAYgBj\r\n+ZeVnLIqe-x+ZeVnLIqe.\r\n" + encoded(65000, kHangul), 100},
        {"UTF-8", CP_UTF8, encoded(CP_UTF8, u"[미나] 'Rose 5개' 기증 했습니다 \U0001F339 é\r\n")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        if (!::IsValidCodePage(row.codepage)) {
            std::cout << row.label << ": this system does not have the code page\n"; // Wine 8 lacks GB18030
            continue;
        }
        const std::u16string whole = decodedAtOnce(row.codepage, row.bytes);
        ASSERT_FALSE(whole.empty());
        for (const std::size_t most : {row.fewestPerCall, row.fewestPerCall + 1, row.fewestPerCall + 3, kMostBytesPerCall}) {
            for (const std::size_t block : {1, 2, 3, 5, 7, 64, 100000}) {
                const auto decoder = row.codepage == CP_UTF8 ? detail::utf8Decoder(most)
                                                             : detail::legacyDecoder(row.codepage, most);
                std::u16string text = decodedInBlocks(*decoder, row.bytes, block);
                // Before the last block the decoder knows no more is coming: it may hold back a
                // character, at most, not the text.
                EXPECT_EQ(text, whole) << "before the end; calls of " << most << " bytes, blocks of " << block;
                decoder->decode({}, true, text);
                EXPECT_EQ(text, whole) << "calls of " << most << " bytes, blocks of " << block;
            }
        }
    }
}

// Invalid UTF-8 is decoded by the tool's own decoder, as every other platform does, whatever the
// platform makes of it; valid UTF-8 is decoded by the platform.
TEST(Win32Decoder, InvalidUtf8TakesTheToolsOwnDecoder)
{
    const std::string bytes = "ok \xE0\x80 \xED\xA0\x80 \xF0\x90\x80 \xC3\xA9 \xFF\r\n";
    for (const std::size_t block : {1, 2, 5, 100}) {
        const auto decoder = detail::utf8Decoder(kMostBytesPerCall);
        std::u16string text = decodedInBlocks(*decoder, bytes, block);
        decoder->decode({}, true, text);
        EXPECT_EQ(tally::toUtf8(text), tally::toUtf8(tally::fromUtf8(bytes))) << "blocks of " << block;
    }
}

} // namespace
