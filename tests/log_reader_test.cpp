/*
 * Checks how a log's bytes become numbered lines, both from memory through splitLogBytes and from
 * a file through readLogLines. The line-end cases hold text that is encoded four ways, while the
 * decoding cases spell out their bytes, marks and broken sequences included. Both sets run again
 * at several block sizes, so that cuts fall inside characters and between CR and LF. The file test
 * takes the in-memory result as its reference, and the last test covers paths that cannot be
 * opened.
 */
#include "tally/error.h"
#include "tally/plain/log_reader.h"
#include "tally/testing/log_lines.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tally;
using namespace std::string_literals;

namespace {

using Lines = std::vector<std::u16string>;

const Codepage& cp949()
{
    static const Codepage codepage = Codepage::fromSetting("949");
    return codepage;
}

// Copies each line out of the callback's view. It also checks that the numbers run 1, 2, 3 without
// a gap, so every test that splits through here tests the numbering too.
Lines splitBytes(std::string_view bytes, std::size_t blockSize = kDefaultReadBytes)
{
    Lines lines;
    std::uint64_t expectedNumber = 1;
    splitLogBytes(
        bytes, cp949(),
        [&](std::uint64_t number, std::u16string_view line) {
            EXPECT_EQ(number, expectedNumber++);
            lines.emplace_back(line);
        },
        blockSize);
    return lines;
}

const LogEncoding kEncodings[] = {LogEncoding::Legacy, LogEncoding::Utf8, LogEncoding::Utf16LE, LogEncoding::Utf16BE};

} // namespace

// Every encoding, and every way of cutting the bytes into blocks, gives the same lines.
TEST(LogReader, LineEndsInEveryEncodingAndBlockSize)
{
    const struct {
        const char* label;
        // Texts with a NUL inside give their length, as a string built from the bare literal would
        // stop there: with 5, u"a\0b\nc" keeps all its units.
        std::u16string text;
        Lines lines;
    } cases[] = {
        {"CR LF", u"a\r\nb", {u"a", u"b"}},
        {"lone CR", u"a\rb", {u"a", u"b"}},
        {"lone LF", u"a\nb", {u"a", u"b"}},
        {"LF CR is two ends", u"a\n\rb", {u"a", u"", u"b"}},
        {"CR CR LF is two ends", u"a\r\r\nb", {u"a", u"", u"b"}},
        {"end at the end gives no empty line", u"a\r\n", {u"a"}},
        {"two ends at the end give one empty line", u"a\n\n", {u"a", u""}},
        {"only a line end", u"\r\n", {u""}},
        {"empty", u"", {}},
        {"no line end", u"[미나] 'Rose 5개'", {u"[미나] 'Rose 5개'"}},
        {"NUL ends the log", std::u16string(u"a\0b\nc", 5), {u"a"}},
        {"NUL after a line end", std::u16string(u"a\n\0b", 4), {u"a"}},
        {"NUL first", std::u16string(u"\0abc", 4), {}},
        {"nothing trimmed", u" a \t\r\n\vb\f", {u" a \t", u"\vb\f"}},
        {"no other line ends", u"a\u2028b\u0085c", {u"a\u2028b\u0085c"}},
        {"Hangul", u"가나\r\n다", {u"가나", u"다"}},
    };
    for (const auto& c : cases) {
        for (const LogEncoding encoding : kEncodings) {
            if (encoding == LogEncoding::Legacy && c.text.find(u'\u2028') != std::u16string::npos) {
                continue; // code page 949 has no such characters
            }
            const std::string bytes = test::encodeLog(c.text, encoding);
            // Blocks of 1 cut at every byte, odd sizes cut UTF-16 units in two, and 4096 holds any
            // of these cases whole.
            for (const std::size_t blockSize : {1, 2, 3, 5, 7, 4096}) {
                SCOPED_TRACE(testing::Message() << c.label << ", encoding " << static_cast<int>(encoding)
                                                << ", blocks of " << blockSize);
                EXPECT_EQ(splitBytes(bytes, blockSize), c.lines);
            }
        }
    }
}

TEST(LogReader, DecodingByMarkAndCodePage)
{
    const struct {
        const char* label;
        // The s suffix keeps embedded NULs. Literals are broken after some escapes because a hex
        // escape takes every hex digit that follows: "\xFE" and "a" joined would be one escape.
        std::string bytes;
        // Broken UTF-8 gives one U+FFFD for each byte that can't go on: E0 80 gives two, as 80 may
        // not follow E0, but EA B8 cut off by the end gives one, being a valid beginning.
        Lines lines;
    } cases[] = {
        {"CP949 Hangul", "\xB1\xE2\xC1\xF5 x"s, {u"기증 x"}},
        {"UTF-16LE", "\xFF\xFE" "a\0\x30\xAE"s, {u"a기"}},
        {"UTF-16BE", "\xFE\xFF" "\0a\xAE\x30"s, {u"a기"}},
        {"FF FE 00 00 is UTF-16LE starting with NUL", "\xFF\xFE\0\0a\0"s, {}},
        {"odd last byte dropped", "\xFF\xFE" "a\0b"s, {u"a"}},
        {"unpaired surrogate kept", "\xFF\xFE" "\x3C\xD8" "a\0"s, {u"\xD83C" u"a"}},
        {"UTF-8", "\xEF\xBB\xBF" "\xEA\xB8\xB0\r\nb"s, {u"기", u"b"}},
        {"UTF-8 invalid bytes become U+FFFD", "\xEF\xBB\xBF" "a\xFF" "b\xE0\x80" "c\xEA\xB8"s, {u"a\uFFFDb\uFFFD\uFFFDc\uFFFD"}},
        {"UTF-8 surrogate is invalid", "\xEF\xBB\xBF" "\xED\xA0\x80"s, {u"\uFFFD\uFFFD\uFFFD"}},
        {"mark only, UTF-8", "\xEF\xBB\xBF"s, {}},
        {"mark only, UTF-16", "\xFF\xFE"s, {}},
    };
    for (const auto& c : cases) {
        // Blocks of 1 and 2 also split the three-byte UTF-8 mark, so it must be recognised across
        // blocks.
        for (const std::size_t blockSize : {1, 2, 3, 4096}) {
            SCOPED_TRACE(testing::Message() << c.label << ", blocks of " << blockSize);
            EXPECT_EQ(splitBytes(c.bytes, blockSize), c.lines);
        }
    }
}

TEST(LogReader, WithoutItsMarkUtf8IsReadAsLegacyText)
{
    // The UTF-8 bytes of 기증 without EF BB BF before them.
    const Lines lines = splitBytes("\xEA\xB8\xB0\xEC\xA6\x9D");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0], u"기증");
    // Stronger than the check above: the word may not appear anywhere in the line. What the bytes
    // do turn into is left open.
    EXPECT_EQ(lines[0].find(u"기증"), std::u16string::npos);
}

TEST(LogReader, ReadsAFileInBlocks)
{
    test::TempDir dir;
    std::u16string text;
    for (int i = 0; i < 5000; ++i) {
        // The digit changes from line to line, so a lost or repeated line shows. A line is 33
        // bytes in code page 949, so blocks of 1000 end at shifting places within it.
        text += u"[미나] 'Rose " + std::u16string(1, u'0' + i % 10) + u"개' 기증 했습니다\r\n";
    }
    for (const LogEncoding encoding : kEncodings) {
        const std::string bytes = test::encodeLog(text, encoding);
        test::writeBytes(dir / "log.txt", bytes);
        Lines lines;
        readLogLines(dir / "log.txt", cp949(), [&](std::uint64_t, std::u16string_view line) { lines.emplace_back(line); },
            1000);
        EXPECT_EQ(lines, splitBytes(bytes)) << static_cast<int>(encoding);
        // Without this, two results short by the same lines would still compare equal.
        EXPECT_EQ(lines.size(), 5000u);
    }
}

TEST(LogReader, OpenFailuresNameTheFullPathAndTheReason)
{
    test::TempDir dir;
    // Gives the error's text, or "no error" when nothing is thrown, so that a missing failure
    // shows up as a plain mismatch.
    const auto messageFor = [&](const std::filesystem::path& path) {
        try {
            readLogLines(path, cp949(), [](std::uint64_t, std::u16string_view) {});
        } catch (const Error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(messageFor(dir / "missing.txt"),
        "Cannot open file \"" + (dir / "missing.txt").string() + "\". " + test::systemTexts().noSuchFile);
    EXPECT_EQ(messageFor(dir.path()),
        "Cannot open file \"" + dir.path().string() + "\". " + test::systemTexts().isAFolder);
}
