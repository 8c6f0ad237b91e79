// Decoding and line splitting on arbitrary bytes. The first byte picks how the rest is cut into
// blocks and which byte-order mark (if any) goes in front of it, so that block ends fall everywhere
// and every decoder is reached; the rest is the log.

#include "tally/codepage.h"
#include "tally/plain/log_reader.h"
#include "tally/testing/log_lines.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

Lines split(std::string_view bytes, const tally::Codepage& codepage, std::size_t blockSize)
{
    Lines lines;
    tally::splitLogBytes(
        bytes, codepage,
        [&](std::uint64_t number, std::u16string_view line) {
            if (number != lines.size() + 1) {
                fail("line numbers are not 1, 2, 3, ...");
            }
            if (line.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos) {
                fail("a line holds CR, LF or NUL");
            }
            lines.emplace_back(line);
        },
        blockSize);
    return lines;
}

// The log decoded in one go and apart from the reader: the mark decides, UTF-16 is taken unit by
// unit with an odd last byte dropped, and the rest goes to ICU whole.
std::u16string referenceDecode(std::string_view bytes, const tally::Codepage& codepage)
{
    const auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    std::u16string text;
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        const bool littleEndian = bytes[0] == '\xFF';
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned first = static_cast<unsigned char>(bytes[i]);
            const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
            text.push_back(static_cast<char16_t>(littleEndian ? first | second << 8 : first << 8 | second));
        }
        return text;
    }
    const bool utf8 = startsWith("\xEF\xBB\xBF");
    const std::string_view body = bytes.substr(utf8 ? 3 : 0);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(utf8 ? "UTF-8" : codepage.id().c_str(), &status);
    text.resize(body.size() + 16);
    for (;;) {
        status = U_ZERO_ERROR;
        const std::int32_t length = ucnv_toUChars(converter, text.data(), static_cast<std::int32_t>(text.size()),
            body.data(), static_cast<std::int32_t>(body.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(static_cast<std::size_t>(length) + 1);
            ucnv_reset(converter);
            continue;
        }
        text.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
        break;
    }
    ucnv_close(converter);
    if (U_FAILURE(status)) {
        fail("ICU could not decode the log");
    }
    return text;
}

// The line rules written the plainest way, on the whole text at once: a line runs up to CR, LF,
// NUL or the end; after it one CR and then one LF are skipped; a NUL or the end stops it all.
Lines referenceSplit(std::string_view bytes, const tally::Codepage& codepage)
{
    const std::u16string text = referenceDecode(bytes, codepage);
    Lines lines;
    std::size_t i = 0;
    while (i < text.size() && text[i] != u'\0') {
        std::size_t j = i;
        while (j < text.size() && text[j] != u'\r' && text[j] != u'\n' && text[j] != u'\0') {
            ++j;
        }
        lines.push_back(text.substr(i, j - i));
        if (j < text.size() && text[j] == u'\0') {
            break;
        }
        i = j;
        if (i < text.size() && text[i] == u'\r') {
            ++i;
        }
        if (i < text.size() && text[i] == u'\n') {
            ++i;
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const tally::Codepage codepage = tally::Codepage::fromSetting("949");
    static const std::string_view marks[] = { "", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF" };
    if (size == 0) {
        return 0;
    }
    const std::size_t blockSize = 1 + (data[0] & 0x3F);
    std::string bytes(marks[data[0] >> 6]);
    bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);

    const Lines whole = split(bytes, codepage, bytes.size() + 1);
    if (split(bytes, codepage, blockSize) != whole) {
        fail("cutting the log into blocks changed its lines");
    }
    if (referenceSplit(bytes, codepage) != whole) {
        fail("the lines differ from the plain reading of the rules");
    }
    return 0;
}
