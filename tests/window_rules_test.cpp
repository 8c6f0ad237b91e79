// The window's rules, which need no toolkit: every native window draws what these decide.

#include "app/run_progress.h"
#include "app/window_rules.h"

#include "tally/error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using window_rules::appendLine;
using window_rules::applicationTitle;
using window_rules::errorBoxText;
using window_rules::kViewCapacity;
using window_rules::planAppend;

// The text with every unit past ASCII written as \uNNNN (in decimal), so that a failure prints readably.
std::string escaped(const std::u16string& text)
{
    std::string out;
    for (const char16_t unit : text) {
        out += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : "\\u" + std::to_string(unit);
    }
    return out;
}

struct TextCase {
    // Ends the name of the test made from the row, so it must be unique among the rows and hold
    // only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::u16string message;
    std::u16string shown;
};

class ErrorBoxTextRuleTest : public testing::TestWithParam<TextCase> { };

TEST_P(ErrorBoxTextRuleTest, AddsAFullStopAfterACharacterPastIt)
{
    EXPECT_EQ(escaped(errorBoxText(GetParam().message)), escaped(GetParam().shown));
}

// The rows set a rule on the last unit's value, not on whether it is punctuation: above the full
// stop (0x2E) it gets one. So a slash (0x2F) and a question mark (0x3F) are followed by a stop,
// while a hyphen (0x2D), a quotation mark (0x22) and an exclamation mark (0x21) are not. An empty
// message stays empty, having no last unit to look at.
INSTANTIATE_TEST_SUITE_P(Messages, ErrorBoxTextRuleTest,
    testing::Values(TextCase { "letter", u"Stream write error", u"Stream write error." },
        TextCase { "digit", u"line 12", u"line 12." }, TextCase { "hangul", u"실패", u"실패." },
        TextCase { "question_mark", u"Why?", u"Why?." }, TextCase { "slash_just_past_the_stop", u"a/", u"a/." },
        TextCase { "full_stop", u"Done.", u"Done." }, TextCase { "exclamation", u"Stop!", u"Stop!" },
        TextCase { "quotation_mark", u"Cannot open file \"a\"", u"Cannot open file \"a\"" },
        TextCase { "hyphen", u"a-", u"a-" }, TextCase { "empty", u"", u"" }),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct TitleCase {
    const char* name;
    std::u16string fileName;
    std::u16string title;
};

class ApplicationTitleRuleTest : public testing::TestWithParam<TitleCase> { };

TEST_P(ApplicationTitleRuleTest, CutsAtTheFirstDotAndLowersAllButTheFirstCharacter)
{
    EXPECT_EQ(escaped(applicationTitle(GetParam().fileName)), escaped(GetParam().title));
}

// The first character is kept, not raised: "donation-Tally.exe" gives "donation-tally", with a
// small d. Lowering reaches past ASCII. The cut is at the first dot rather than the last, so
// "report.final.exe" loses "final" too, and a name that starts with a dot has an empty title.
INSTANTIATE_TEST_SUITE_P(FileNames, ApplicationTitleRuleTest,
    testing::Values(TitleCase { "capitals_with_extension", u"MYTOOL.EXE", u"Mytool" },
        TitleCase { "two_dots", u"report.final.exe", u"report" },
        TitleCase { "no_dot", u"donation-tally", u"donation-tally" },
        TitleCase { "no_dot_in_capitals", u"TALLY", u"Tally" },
        TitleCase { "first_kept_lower", u"donation-Tally.exe", u"donation-tally" },
        TitleCase { "beyond_ascii", u"ÄÖÜ.exe", u"Äöü" }, TitleCase { "hangul", u"기부.exe", u"기부" },
        TitleCase { "dot_first", u".hidden", u"" }, TitleCase { "empty", u"", u"" }),
    [](const testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

struct AppendCase {
    const char* name;
    std::u16string before; // what the view holds, as the user left it
    std::u16string line;
    // In UTF-16 units, with line breaks counted.
    std::size_t capacity;
    std::u16string after;
};

class AppendRuleTest : public testing::TestWithParam<AppendCase> { };

TEST_P(AppendRuleTest, PutsTheLineOnItsOwnAndTheOldestLinesGiveWay)
{
    const AppendCase& row = GetParam();
    std::u16string view = row.before;
    appendLine(view, row.line, row.capacity);
    EXPECT_EQ(escaped(view), escaped(row.after));
    EXPECT_LE(view.size(), row.capacity);
}

// A view that is empty or ends in a break gets the line and a break; one that ends in an open line
// gets a break and the line, and so stays open. Room is counted with the breaks: "a\nb\nc\n" is 6
// and "xy\n" is 3, 2 over a capacity of 7, so "a\n" goes. A line too long for the view keeps at
// most capacity - 1 units before its break; in the last row a cut at 7 would split the pair, so it
// falls at 6.
INSTANTIATE_TEST_SUITE_P(Cases, AppendRuleTest,
    testing::Values(
        // Within the capacity: the line goes on a line of its own.
        AppendCase { "empty_view", u"", u"미나>>Rose 1,200", 100, u"미나>>Rose 1,200\n" },
        AppendCase { "ending_in_a_line_break", u"typed\n", u"A", 100, u"typed\nA\n" },
        AppendCase { "typed_without_enter", u"typed", u"A", 100, u"typed\nA" },
        AppendCase { "empty_line", u"A\n", u"", 100, u"A\n\n" },
        AppendCase { "exactly_full", u"1234\n", u"ab", 8, u"1234\nab\n" },
        // Past the capacity: the fewest oldest lines go, each with its break.
        AppendCase { "one_past_drops_the_oldest_line", u"1234\n", u"abc", 8, u"abc\n" },
        AppendCase { "drops_only_what_it_must", u"a\nb\nc\n", u"xy", 7, u"b\nc\nxy\n" },
        AppendCase { "drops_several_short_lines", u"a\nb\nc\nd\n", u"wxyz", 8, u"d\nwxyz\n" },
        AppendCase { "the_users_empty_lines_count", u"\n\n\nab\n", u"cd", 6, u"ab\ncd\n" },
        AppendCase { "typed_last_line_stays_when_it_can", u"old\ntyped", u"A", 9, u"typed\nA" },
        AppendCase { "typed_last_line_goes_when_it_must", u"old\ntyped", u"ABCDE", 9, u"ABCDE\n" },
        // A line longer than the whole view: it takes the view alone, cut to what fits.
        AppendCase { "line_of_capacity_fits_cut_by_one", u"x\n", u"abcdefgh", 8, u"abcdefg\n" },
        AppendCase { "line_far_longer", u"x\ny\n", u"abcdefghijklmnop", 8, u"abcdefg\n" },
        AppendCase { "no_half_surrogate_pair", u"", u"abcdef\U0001F339x", 8, u"abcdef\n" }),
    [](const testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

TEST(AppendRuleTest, AFullViewKeepsItsNewestLinesAtTheCapacity)
{
    // Ten characters and a break a line: 5,957 lines fill 65,527 characters; each new one then
    // pushes out the oldest, and the view holds the newest 5,957.
    std::u16string view;
    // 20,000 lines of 11 characters are 220,000, more than three times what the view holds, so
    // most rounds run with the view full and have to drop a line.
    for (int i = 0; i < 20000; ++i) {
        std::u16string line = u"mina>>" + std::u16string(4, static_cast<char16_t>(u'0' + i % 10));
        appendLine(view, line);
        ASSERT_LE(view.size(), kViewCapacity);
    }
    // One more line would make 65,538 characters, so this also holds the capacity below that.
    EXPECT_EQ(view.size(), 5957u * 11);
    EXPECT_EQ(escaped(view.substr(view.size() - 11)), "mina>>9999\n") << "the newest line is last";
}

TEST(AppendRuleTest, ThePlanNamesTheLinesAndCharactersThatGo)
{
    // planAppend is given only lengths, never the text, so the plan can be made without copying
    // the view's content.
    struct Lines : window_rules::ViewLines {
        std::size_t length() const override { return 9; } // "ab\ncd\nef\n"
        // The empty line after the last break counts as a line too.
        std::size_t lineCount() const override { return 4; }
        // Lengths leave the break out: 2 + 2 + 2 + 0 and three breaks make the 9 of length().
        std::size_t lineLength(std::size_t index) const override { return index < 3 ? 2 : 0; }
    };
    // 9 characters and the 4 of "xyz\n" make 13, 3 over the capacity of 10. Dropping "ab" with its
    // break frees exactly 3, so one line is enough.
    const window_rules::AppendEdit edit = planAppend(Lines {}, u"xyz", 10);
    EXPECT_EQ(edit.dropLines, 1u);
    EXPECT_EQ(edit.dropLength, 3u);
    EXPECT_EQ(escaped(edit.insert), "xyz\n");
}

} // namespace

namespace {

// Lines of many lengths, empty and longer than the view among them, from a fixed seed.
std::vector<std::u16string> randomLines(unsigned seed, int count, std::size_t capacity)
{
    std::vector<std::u16string> lines;
    unsigned state = seed;
    const auto next = [&state](unsigned bound) {
        // A linear congruential step, in which unsigned overflow wraps as part of the arithmetic.
        // The same seed gives the same lines again, so the seed in a failure's trace is enough to
        // repeat it.
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a few steps, so they are shifted out.
        // bound must not be 0.
        return (state >> 8) % bound;
    };
    for (int i = 0; i < count; ++i) {
        const unsigned kind = next(20);
        // About one line in twenty is empty, and one in twenty is capacity - 1, capacity or
        // capacity + 1 long, around the point where a line and its break no longer fit. The rest
        // are shorter than a third of the capacity: with 7 that is 0 or 1 character. A capacity
        // below 3 would make the bound 0.
        const std::size_t length = kind == 0 ? 0 : kind == 1 ? capacity + next(3) - 1 : next(static_cast<unsigned>(capacity / 3));
        std::u16string line;
        for (std::size_t j = 0; j < length; ++j) {
            line.push_back(static_cast<char16_t>(u'a' + next(26)));
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(ViewTextTest, GatheringLinesGivesTheTextOfAppendingThemOneByOne)
{
    for (const std::size_t capacity : { std::size_t(7), std::size_t(40), std::size_t(1000), kViewCapacity }) {
        // Starts with and without an open last line, and one that fills the view without a break,
        // so that the first line added must push all of it out. At capacity 7 the start
        // "a\n\nb\nopen" is 9 long, so a view may begin over its capacity.
        for (const std::u16string& start : std::vector<std::u16string> { u"", u"typed", u"typed\n", u"a\n\nb\nopen", std::u16string(capacity, u'x') }) {
            // The reference rescans its whole string at every line: fewer rounds for the real capacity.
            const bool big = capacity == kViewCapacity;
            for (unsigned seed = 1; seed <= (big ? 2u : 5u); ++seed) {
                SCOPED_TRACE(testing::Message() << "capacity " << capacity << ", start " << escaped(start) << ", seed " << seed);
                std::u16string oneByOne = start;
                window_rules::ViewText gathered(start, capacity);
                for (const std::u16string& line : randomLines(seed, big ? 200 : 300, capacity)) {
                    appendLine(oneByOne, line, capacity);
                    gathered.appendLine(line);
                    // Checked at each line, so that a difference in length stops the test at the
                    // line that caused it; the texts themselves are compared once all lines are
                    // in.
                    ASSERT_EQ(gathered.length(), oneByOne.size());
                }
                ASSERT_EQ(escaped(gathered.text()), escaped(oneByOne));
                // The one edit from the start gives it too.
                const window_rules::AppendEdit edit = gathered.edit();
                // substr below throws when asked to begin past the end, so this has to hold first.
                ASSERT_LE(edit.dropLength, start.size());
                // The edit is measured against the start, not against the last line added: it
                // drops from the front of the start and inserts at its end. Once the whole start
                // has been pushed out, dropLength is the start's length and insert is all of the
                // text.
                std::u16string edited = start.substr(edit.dropLength) + edit.insert;
                ASSERT_EQ(escaped(edited), escaped(oneByOne));
            }
        }
    }
}

// Logs chosen or dropped together run in the order a person reads their names.
TEST(NaturalOrderTest, NumbersCompareByValueAndLettersWithoutCase)
{
    // Runs of digits compare as numbers, so 2 comes before 10, where plain text would have it
    // after. "Chat-9" between names in small letters shows that case does not count. After equal
    // parts the next character decides: '.' before 'b' puts "chat-10.txt" ahead of "chat-10b.txt",
    // and '-' before '.' puts the dated names ahead of "chat.txt".
    const std::vector<std::u16string> ordered = {
        u"/logs/chat-1.txt",
        u"/logs/chat-2.txt",
        u"/logs/Chat-9.txt",
        u"/logs/chat-10.txt",
        u"/logs/chat-10b.txt",
        u"/logs/chat-2026-12-01.txt",
        u"/logs/chat-2026-12-02.txt",
        u"/logs/chat-2026-12-10.txt",
        u"/logs/chat.txt",
        u"/logs/guild-007.txt",
        u"/logs/guild-08.txt",
    };
    // Each pair is asked both ways round, and each name against itself, where the answer must be
    // false: std::sort needs such a strict order.
    for (std::size_t a = 0; a < ordered.size(); ++a) {
        for (std::size_t b = 0; b < ordered.size(); ++b) {
            EXPECT_EQ(window_rules::namesInNaturalOrder(ordered[a], ordered[b]), a < b)
                << escaped(ordered[a]) << " before " << escaped(ordered[b]);
        }
    }
}

TEST(RunErrorTextTest, NamesTheLogsFileNameAndLineOnlyWhereBothAreKnown)
{
    EXPECT_EQ(escaped(window_rules::runErrorText(u"bad", std::filesystem::path(u"/logs/chat-12-03.txt"), 2)),
        "chat-12-03.txt:2: bad")
        << "as the command line says it, without the folder";
    EXPECT_EQ(window_rules::runErrorText(u"bad", std::filesystem::path(u"/로그/월요일.txt"), 7), u"월요일.txt:7: bad");
    // A line number alone is dropped, since it would not say which log it counts in.
    EXPECT_EQ(escaped(window_rules::runErrorText(u"bad", {}, 3)), "bad") << "no log known";
    EXPECT_EQ(escaped(window_rules::runErrorText(
                  u"Cannot open file \"/logs/b.txt\"", std::filesystem::path(u"/logs/b.txt"), std::nullopt)),
        "Cannot open file \"/logs/b.txt\"")
        << "the message names its file already";
}

TEST(FailureTextTest, RunErrorsAsTheyAreAndNoWordsOfTheLibrary)
{
    // The error carries its log and line with it; failureText puts them in front of the message,
    // with the folder left off.
    tally::Error amiss(u"''1.5'' is not a valid integer value");
    amiss.setLine(3);
    amiss.setLog("/logs/b.txt");
    // std::bad_array_new_length derives from std::bad_alloc, so both give the same words. What a
    // library exception says of itself differs between libraries and is kept from the user.
    const struct {
        const char* label;
        // An exception_ptr can hold whatever was thrown, an int included, so the rule cannot count
        // on a std::exception with a what().
        std::exception_ptr failure;
        std::string text;
    } rows[] = {
        { "a run's error", std::make_exception_ptr(amiss),
            "b.txt:3: ''1.5'' is not a valid integer value" },
        { "out of memory", std::make_exception_ptr(std::bad_alloc()), "Out of memory" },
        { "an array too long", std::make_exception_ptr(std::bad_array_new_length()), "Out of memory" },
        { "the library's own words", std::make_exception_ptr(std::length_error("basic_string::_M_create")),
            "Unexpected error" },
        { "not even an exception", std::make_exception_ptr(42), "Unexpected error" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(escaped(window_rules::failureText(row.failure)), row.text);
    }
}

TEST(RunProgressTest, EachLogWeighsTheSameAndALogOfUnknownSizeIsUnderWay)
{
    using window_rules::RunProgress;
    RunProgress progress;
    progress.start();
    EXPECT_EQ(progress.steps(), 0u);
    const struct {
        const char* label;
        std::size_t index;
        std::uint64_t read;
        std::uint64_t size;
        // The share is (index + read / size) / 4 of kSteps: for the third log, half read, (2 +
        // 1/2) / 4 = 5/8. A size of 0 means it is not known, and then there is no number.
        std::optional<std::uint32_t> steps;
    } rows[] = {
        { "first of four, a quarter read", 0, 25, 100, RunProgress::kSteps / 16 },
        { "first of four, read", 0, 100, 100, RunProgress::kSteps / 4 },
        { "third of four, half read", 2, 50, 100, RunProgress::kSteps * 5 / 8 },
        { "a pipe", 3, 10, 0, std::nullopt },
        { "last, read", 3, 7, 7, RunProgress::kSteps },
    };
    // One progress object goes through the rows in turn, so the row after the pipe shows that a
    // known size brings the number back.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Says which log of how many is being read; logProgress is told only of bytes within that
        // log, so it comes after.
        progress.readingLog(row.index, 4);
        progress.logProgress(row.read, row.size);
        EXPECT_EQ(progress.steps(), row.steps);
    }
    progress.start();
    EXPECT_EQ(progress.steps(), 0u) << "a new run starts from nothing";
}
