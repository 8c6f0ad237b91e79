#pragma once

// The rules of the tool's window that belong to no toolkit: the Qt window (app/qt/) and the Win32
// window (app/win32/) both ask here, so that each of them only draws. Plain C++ and UTF-16 text.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace window_rules {

// The message as the error box shows it: a full stop is added when the last UTF-16 code unit
// comes after "." in code order.
std::u16string errorBoxText(std::u16string_view message);

// The message of a run's error as the window shows it: an error met at a line of a log names the
// log's file name and the line first, as the command line does ("mon.txt:3: ..."), so that the
// line can be found among a week of logs. Errors about a file already name it in full.
std::u16string runErrorText(std::u16string_view message, const std::filesystem::path& log, std::optional<std::uint64_t> line);

// The error box's message for whatever ended a run: the run's own errors as runErrorText() words
// them; "Out of memory" when memory ran out, as the command line says it; anything else as an
// unexpected error, never in the words of the C++ library, which mean nothing to a user.
std::u16string failureText(std::exception_ptr failure);

// Paths of logs in the order a person reads their names: case aside, digits by the number they
// spell, so that chat-2 comes before chat-10 and dated daily logs in date order. For front ends
// whose platform has no such order of its own.
bool namesInNaturalOrder(std::u16string_view left, std::u16string_view right);

// The title of the application from its executable's file name: cut at the first ".", every
// character after the first in lower case.
std::u16string applicationTitle(std::u16string_view executableFileName);

// How many characters the log view holds, each line break counting one.
inline constexpr std::size_t kViewCapacity = 65536;

// The log view's text as the append rule sees it: lines, each but the last followed by one line
// break. A view that is empty or ends in a break has an empty last line.
class ViewLines {
public:
    virtual ~ViewLines() = default;
    // Characters in the view, each line break counting one.
    virtual std::size_t length() const = 0;
    // Lines in the view, the last one included: never less than 1.
    virtual std::size_t lineCount() const = 0;
    // Characters of one line, its break not counted.
    virtual std::size_t lineLength(std::size_t index) const = 0;
};

// What appending an echo line does to the view: first the oldest lines give way, then text is
// added at the end.
struct AppendEdit {
    std::size_t dropLines = 0; // how many lines go from the start, each with the break after it
    std::size_t dropLength = 0; // the characters they take, breaks counted: remove [0, dropLength)
    std::u16string insert; // what to add at the end afterwards
};

// The append-line rule. The line goes on a line of its own: into the empty last line, followed by
// a break; or, when the user has typed at the end without Enter, after a break of its own with
// none after it. When that would take the view past capacity, the fewest oldest lines give way
// (a scrollback), the user's text among them. A line that could not fit even in an empty view is
// cut to what fits (capacity - 1 characters, not splitting a surrogate pair) and takes the view
// alone. Never fails: a full view does not end the run.
AppendEdit planAppend(const ViewLines& view, std::u16string_view line, std::size_t capacity = kViewCapacity);

// The same rule on a plain string holding the view's text: for tests and for simple views.
void appendLine(std::u16string& viewText, std::u16string_view line, std::size_t capacity = kViewCapacity);

// The view's text held apart from the control, for appending many lines in a row at a small cost
// each: a run's echo lines are appended here, by the same rule, and the control then takes the
// result in one edit (edit()), which leaves the same text as appending them one by one.
class ViewText : public ViewLines {
public:
    explicit ViewText(std::u16string text = {}, std::size_t capacity = kViewCapacity);

    void appendLine(std::u16string_view line);

    // The one edit from the starting text to this: remove [0, dropLength), then insert.
    AppendEdit edit() const;
    std::u16string text() const { return m_text.substr(m_start); }

    std::size_t length() const override { return m_text.size() - m_start; }
    std::size_t lineCount() const override { return m_lineLengths.size(); }
    std::size_t lineLength(std::size_t index) const override { return m_lineLengths[index]; }

private:
    std::u16string m_text; // the starting text, then what was added; what gave way is before m_start
    std::size_t m_start = 0;
    std::size_t m_startLength; // the starting text's length
    std::size_t m_capacity;
    std::deque<std::size_t> m_lineLengths;
};

// A view's lines while a run goes on: gathered on the view's text as it was when the run began,
// and given back as one edit when it ends, so that the view lays itself out once.
class GatheredAppends {
public:
    bool gathering() const { return m_text.has_value(); }
    // Starts gathering on the view's text; only when not gathering already.
    void begin(std::u16string viewText) { m_text.emplace(std::move(viewText), kViewCapacity); }
    // While gathering: one more line.
    void appendLine(std::u16string_view line) { m_text->appendLine(line); }
    // Stops gathering: the edit that brings the view up to date; nullopt when nothing changes.
    std::optional<AppendEdit> end();

private:
    std::optional<ViewText> m_text;
};

} // namespace window_rules
