// Decoding and line splitting on arbitrary bytes. The first byte picks how the rest is cut into
// blocks and which byte-order mark (if any) goes in front of it, so that block ends fall everywhere
// and every decoder is reached; the rest is the log.

#include "tally/codepage.h"
#include "tally/log_reader.h"
#include "tally/text_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <span>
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

// The line rules written the plainest way, on the whole decoded text at once: a line runs up to CR,
// LF, NUL or the end; after it one CR and then one LF are skipped; a NUL or the end stops it all.
Lines referenceSplit(std::string_view bytes, const tally::Codepage& codepage)
{
    const std::span<const char> all(bytes.data(), bytes.size());
    const auto [encoding, markLength] = tally::detectByteOrderMark(all);
    tally::TextDecoder decoder(encoding, codepage);
    std::u16string text;
    decoder.decode(all.subspan(markLength), true, text);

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
    static const std::string_view marks[] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};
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
