/*
 * Turns a log's bytes into numbered lines, block by block. Each block is decoded into one reused
 * UTF-16 buffer, once the first bytes have settled the encoding, and the splitter calls back for
 * each line it completes. A U+0000 sends false back up the same path, which stops the reading.
 * Otherwise an empty read marks the end and flushes what the decoder and splitter still hold.
 */
#include "tally/plain/log_reader.h"

#include "tally/plain/line_splitter.h"
#include "tally/plain/text_decoder.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tally {

namespace {

// Turns blocks of raw bytes into lines. The first bytes are held back until the byte-order mark
// can be told, so a mark split across two reads is still found.
class LineStream {
public:
    // Without a long-line handler the limit is SIZE_MAX, which no line exceeds, so the empty
    // function is never called. The handlers and code page are kept by reference and must outlive
    // the stream.
    LineStream(const Codepage& codepage, const LineHandler& onLine, const LongLineLimit& longLines)
        : m_codepage(codepage)
        , m_onLine(onLine)
        , m_onLongLine(longLines.onLongLine)
        , m_splitter(longLines.onLongLine ? longLines.units : SIZE_MAX)
    {
    }

    // Returns false once the rest of the log cannot matter (it ended at a U+0000).
    bool feed(std::span<const char> bytes, bool last)
    {
        if (!m_decoder) {
            m_head.insert(m_head.end(), bytes.begin(), bytes.end());
            // A log shorter than the longest mark is settled only when last comes.
            if (m_head.size() < kLongestByteOrderMark && !last) {
                return true;
            }
            const auto [encoding, markLength] = detectByteOrderMark(m_head);
            m_decoder.emplace(encoding, m_codepage);
            std::vector<char> head = std::move(m_head);
            return feedDecoded(std::span<const char>(head).subspan(markLength), last);
        }
        return feedDecoded(bytes, last);
    }

private:
    struct Emit {
        LineStream* stream;
        void operator()(std::u16string_view line) const { stream->m_onLine(++stream->m_lineNumber, line); }
        void operator()(LineSteps&& steps) const { stream->m_onLongLine(++stream->m_lineNumber, steps); }
    };

    bool feedDecoded(std::span<const char> bytes, bool last)
    {
        m_text.clear();
        m_decoder->decode(bytes, last, m_text);
        const Emit emit { this };
        const bool more = m_splitter.feed(m_text, emit);
        // After a U+0000 the splitter has already ended, so finish adds no line.
        if (last) {
            m_splitter.finish(emit);
        }
        return more;
    }

    const Codepage& m_codepage;
    const LineHandler& m_onLine;
    const LongLineHandler& m_onLongLine;
    std::vector<char> m_head;
    std::optional<TextDecoder> m_decoder;
    LineSplitter m_splitter;
    std::u16string m_text;
    std::uint64_t m_lineNumber = 0;
};

} // namespace

void readLines(ByteSource& source, std::span<const char> head, const Codepage& codepage, const LineHandler& onLine,
    std::size_t readBytes, const LongLineLimit& longLines)
{
    LineStream stream(codepage, onLine, longLines);
    // At least one byte, since a read into an empty block would pass for the end of the log.
    std::vector<char> block(std::max<std::size_t>(readBytes, 1));
    bool more = head.empty() || stream.feed(head, false);
    while (more) {
        const std::size_t got = source.read(block);
        const bool last = got == 0;
        more = stream.feed(std::span<const char>(block.data(), got), last) && !last;
    }
}

} // namespace tally
