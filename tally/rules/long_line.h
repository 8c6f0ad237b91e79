#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

// What the rules take from one line: whether its brackets set the name, that name, and the donation
// text when it is a donation line (bracketStep() and donationStep() applied to the whole line).
struct LineSteps {
    bool applied = false;
    std::u16string name;
    std::optional<std::u16string> donation;
};

// Below this many units a line is held whole; a longer one is read piece by piece as it streams
// past (TallyTuning::longLineUnits). Lines this long are no chat: a log cut badly, or a file that is
// no log at all.
inline constexpr std::size_t kLongLineUnits = 4 << 20;

// Reads one line too long to hold, piece by piece, and keeps only what could still become its name
// or its donation text; the rest is dropped as it streams past. Gives what the rules give for the
// whole line.
class LongLine {
public:
    // namesOnly: only the name is wanted; a donation line gives no donation text.
    explicit LongLine(bool namesOnly = false);

    // Takes the next piece of the line's text.
    void feed(std::u16string_view text);

    // The line has ended: what the rules make of it. The reader is then ready for another line.
    LineSteps finish();

    // Nothing more of the line can change what the rules make of it: its name and its donation
    // text are known. The rest need not be decoded, only its end found.
    bool settled() const
    {
        return m_open && m_closeAfter && (m_namesOnly || (m_rest.state == Quote::State::Closed && m_phraseInRest));
    }

private:
    // The text between the first two apostrophes, looked for from where the quote could start.
    struct Quote {
        enum class State { Before, Inside, Closed };
        State state = State::Before;
        std::u16string text;
        void take(char16_t unit);
    };

    void take(char16_t unit);

    bool m_namesOnly = false;
    bool m_open = false; // a "[" was met
    bool m_closeBefore = false; // a "]" before the first "["
    bool m_closeAfter = false; // a "]" after it
    std::u16string m_name; // after the first "[", up to the "]" after it
    Quote m_whole; // the quote of the whole line, which counts when the brackets set no name
    Quote m_rest; // the quote of the line after its first "["
    std::size_t m_matched = 0; // units of the phrase matched up to here
    bool m_phraseAny = false;
    bool m_phraseInRest = false;
};

} // namespace tally
