#include "app/window_rules.h"

#include "app/lower_case.h"
#include "tally/error.h"

#include <algorithm>
#include <new>
#include <vector>

namespace window_rules {

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// A string's lines, for the rule on plain strings.
class StringLines : public ViewLines {
public:
    explicit StringLines(std::u16string_view text)
        : m_length(text.size())
    {
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\n') {
                m_lineLengths.push_back(i - start);
                start = i + 1;
            }
        }
        m_lineLengths.push_back(text.size() - start);
    }
    std::size_t length() const override { return m_length; }
    std::size_t lineCount() const override { return m_lineLengths.size(); }
    std::size_t lineLength(std::size_t index) const override { return m_lineLengths[index]; }

private:
    std::size_t m_length;
    std::vector<std::size_t> m_lineLengths;
};

} // namespace

std::u16string errorBoxText(std::u16string_view message)
{
    std::u16string shown(message);
    if (!shown.empty() && shown.back() > u'.') {
        shown.push_back(u'.');
    }
    return shown;
}

std::u16string runErrorText(std::u16string_view message, const std::filesystem::path& log, std::optional<std::uint64_t> line)
{
    if (log.empty() || !line) {
        return std::u16string(message);
    }
    std::u16string text = log.filename().u16string();
    text += u':';
    for (const char digit : std::to_string(*line)) {
        text.push_back(static_cast<char16_t>(digit));
    }
    text += u": ";
    text += message;
    return text;
}

std::u16string failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const tally::Error& error) {
        return runErrorText(error.message(), error.log().value_or(std::filesystem::path()), error.line());
    } catch (const std::bad_alloc&) {
        return u"Out of memory";
    } catch (...) {
        return u"Unexpected error";
    }
}

bool namesInNaturalOrder(std::u16string_view left, std::u16string_view right)
{
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            // Numbers compare by value: leading zeros aside, the longer is the larger.
            std::size_t iEnd = i;
            std::size_t jEnd = j;
            while (iEnd < left.size() && isDigit(left[iEnd])) {
                ++iEnd;
            }
            while (jEnd < right.size() && isDigit(right[jEnd])) {
                ++jEnd;
            }
            std::u16string_view a = left.substr(i, iEnd - i);
            std::u16string_view b = right.substr(j, jEnd - j);
            a.remove_prefix(std::min(a.find_first_not_of(u'0'), a.size()));
            b.remove_prefix(std::min(b.find_first_not_of(u'0'), b.size()));
            if (a.size() != b.size()) {
                return a.size() < b.size();
            }
            if (a != b) {
                return a < b;
            }
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (lower(left[i]) != lower(right[j])) {
            return lower(left[i]) < lower(right[j]);
        }
        ++i;
        ++j;
    }
    if (left.size() - i != right.size() - j) {
        return left.size() - i < right.size() - j;
    }
    return left < right; // the same but for case or zeros: some fixed order still
}

std::u16string applicationTitle(std::u16string_view executableFileName)
{
    const std::u16string_view name = executableFileName.substr(0, executableFileName.find(u'.'));
    if (name.empty()) {
        return {};
    }
    // The first character is kept as it is: one code unit, or two for a surrogate pair.
    const std::size_t first = name.size() > 1 && isHighSurrogate(name[0]) ? 2 : 1;
    return std::u16string(name.substr(0, first)) + toLower(name.substr(first));
}

AppendEdit planAppend(const ViewLines& view, std::u16string_view line, std::size_t capacity)
{
    AppendEdit edit;
    const std::size_t length = view.length();
    const std::size_t lines = view.lineCount();
    const std::size_t lastLine = view.lineLength(lines - 1);

    if (line.size() + 1 > capacity) {
        // Longer than the whole view: every line is dropped and the line's start is shown.
        std::size_t keep = capacity > 0 ? capacity - 1 : 0;
        if (keep > 0 && isHighSurrogate(line[keep - 1])) {
            --keep;
        }
        edit.dropLines = lines;
        edit.dropLength = length;
        edit.insert = std::u16string(line.substr(0, keep));
        if (capacity > 0) {
            edit.insert.push_back(u'\n');
        }
        return edit;
    }

    const std::size_t added = line.size() + 1; // the line and one break, before it or after it
    // The oldest lines give way, each with its break, until the line fits; the last line has no
    // break after it and goes only when everything must.
    while (length - edit.dropLength + added > capacity && edit.dropLines + 1 < lines) {
        edit.dropLength += view.lineLength(edit.dropLines) + 1;
        ++edit.dropLines;
    }
    if (length - edit.dropLength + added > capacity) {
        edit.dropLines = lines;
        edit.dropLength = length;
    }

    // After the drop the last line is still the view's, unless the view is now empty.
    const bool startsOwnLine = lastLine == 0 || edit.dropLength == length;
    edit.insert.reserve(added);
    if (!startsOwnLine) {
        edit.insert.push_back(u'\n');
    }
    edit.insert += line;
    if (startsOwnLine) {
        edit.insert.push_back(u'\n');
    }
    return edit;
}

ViewText::ViewText(std::u16string text, std::size_t capacity)
    : m_text(std::move(text))
    , m_startLength(m_text.size())
    , m_capacity(capacity)
{
    const StringLines lines(m_text);
    for (std::size_t i = 0; i < lines.lineCount(); ++i) {
        m_lineLengths.push_back(lines.lineLength(i));
    }
}

void ViewText::appendLine(std::u16string_view line)
{
    const AppendEdit step = planAppend(*this, line, m_capacity);
    if (step.dropLines > 0) {
        m_start += step.dropLength;
        m_lineLengths.erase(m_lineLengths.begin(), m_lineLengths.begin() + static_cast<std::ptrdiff_t>(step.dropLines));
        if (m_lineLengths.empty()) {
            m_lineLengths.push_back(0);
        }
        // What was added and gave way again is let go of now and then, so that the text stays
        // within a few capacities however many lines come.
        if (m_start > m_startLength && m_start - m_startLength > 4 * m_capacity + 4096) {
            m_text.erase(m_startLength, m_start - m_startLength);
            m_start = m_startLength;
        }
    }
    if (!step.insert.empty()) {
        // The empty last line takes the line and a new empty one follows; or the user's open last
        // line gets a break and the line comes after it, ending the text.
        if (m_lineLengths.back() == 0) {
            m_lineLengths.back() = step.insert.size() - 1;
            m_lineLengths.push_back(0);
        } else {
            m_lineLengths.push_back(step.insert.size() - 1);
        }
        m_text += step.insert;
    }
}

AppendEdit ViewText::edit() const
{
    AppendEdit whole;
    whole.dropLength = std::min(m_start, m_startLength);
    // Lines of the starting text that went: each break among them, and its last line when the
    // whole of it went.
    whole.dropLines = static_cast<std::size_t>(
        std::count(m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(whole.dropLength), u'\n'));
    if (whole.dropLength == m_startLength && m_startLength > 0 && m_text[m_startLength - 1] != u'\n') {
        ++whole.dropLines;
    }
    whole.insert = m_text.substr(std::max(m_start, m_startLength));
    return whole;
}

void appendLine(std::u16string& viewText, std::u16string_view line, std::size_t capacity)
{
    const AppendEdit edit = planAppend(StringLines(viewText), line, capacity);
    viewText.erase(0, edit.dropLength);
    viewText += edit.insert;
}

std::optional<AppendEdit> GatheredAppends::end()
{
    if (!m_text) {
        return std::nullopt;
    }
    AppendEdit edit = m_text->edit();
    m_text.reset();
    if (edit.dropLength == 0 && edit.insert.empty()) {
        return std::nullopt;
    }
    return edit;
}

} // namespace window_rules
