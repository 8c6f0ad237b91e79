// Help text wrapped to the console: a console breaks a long line wherever its width ends, in the
// middle of a word.

#include "console.h"

#include <algorithm>

namespace console {

namespace {

// Where a continued line starts: the description column of an option ("  -o,--output TEXT   The
// CSV ..."), else the line's own indent.
std::size_t hangingIndent(std::string_view line, std::size_t width)
{
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const std::size_t gap = line.find("  ", indent);
    if (gap != std::string_view::npos) {
        const std::size_t column = line.find_first_not_of(' ', gap);
        if (column != std::string_view::npos && column < width / 2) {
            return column;
        }
    }
    return indent < width / 2 ? indent : 0;
}

// The number of bytes of a line that take up at most `columns` characters, UTF-8 counted by
// characters (a wide Hangul syllable is counted as one: the help is English).
std::size_t bytesOfColumns(std::string_view text, std::size_t columns)
{
    std::size_t bytes = 0;
    for (std::size_t taken = 0; bytes < text.size() && taken < columns; ++taken) {
        ++bytes;
        while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
            ++bytes;
        }
    }
    return bytes;
}

void wrapLine(std::string_view line, std::size_t width, std::string& out)
{
    // A console moves to the next line once its last column is written, so a line as long as the
    // console would leave an empty one after it: lines stay a character shorter.
    const std::size_t room = width - 1;
    const std::size_t indent = hangingIndent(line, width);
    bool first = true;
    while (true) {
        const std::size_t lead = first ? 0 : indent;
        const std::size_t fits = bytesOfColumns(line, room - lead);
        if (fits == line.size()) {
            out.append(lead, ' ').append(line).append("\n");
            return;
        }
        // Break at the last space that fits; a word longer than the room is cut.
        std::size_t end = line.rfind(' ', fits);
        if (end == std::string_view::npos || end <= (first ? indent : 0)) {
            end = fits;
        }
        std::string_view head = line.substr(0, end);
        head = head.substr(0, head.find_last_not_of(' ') + 1);
        out.append(lead, ' ').append(head).append("\n");
        line.remove_prefix(end);
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        if (line.empty()) {
            return;
        }
        first = false;
    }
}

} // namespace

std::string wrapText(std::string_view text, int width)
{
    if (width <= 20) {
        return std::string(text); // too narrow to be worth it, or no width at all
    }
    std::string out;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        wrapLine(text.substr(0, end), static_cast<std::size_t>(width), out);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
}

} // namespace console
