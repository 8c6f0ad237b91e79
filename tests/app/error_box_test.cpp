/*
 * Checks the error box's texts, its look and what brings it up. Two tables of cases test
 * errorBoxText and applicationTitle by themselves; makeErrorBox is then examined without being
 * shown, and runShowingErrors is given commands that succeed or throw. There DialogSeam answers
 * the box and records it, and since its records outlast a row, the test empties it before each row
 * and once more at the end.
 */
#include "app/qt/dialog_seam.h"
#include "app/qt/error_box.h"

#include "tally/error.h"

#include <QPushButton>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <new>

#include <stdexcept>

namespace {

struct TextCase {
    const char* name;
    QString message;
    QString shown;
};

class ErrorBoxTextTest : public testing::TestWithParam<TextCase> { };

struct TitleCase {
    const char* name;
    QString fileName;
    QString title;
};

class ApplicationTitleTest : public testing::TestWithParam<TitleCase> { };

// Names each case after its name field. GoogleTest wants these names unique within a suite and
// made of letters, digits and underscores.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

} // namespace

TEST_P(ErrorBoxTextTest, AddsAFullStopAfterACharacterPastIt)
{
    EXPECT_EQ(errorBoxText(GetParam().message), GetParam().shown);
}

// The code of the last character decides: above the full stop's 0x2E a full stop is added, at or
// below it none is. So the slash (0x2F), colon (0x3A) and question mark (0x3F) get one, while the
// hyphen (0x2D), exclamation mark (0x21) and space (0x20) do not. An empty message stays empty.
INSTANTIATE_TEST_SUITE_P(Messages, ErrorBoxTextTest,
    testing::Values(TextCase { "letter", "Stream write error", "Stream write error." },
        TextCase { "digit", "line 12", "line 12." }, TextCase { "hangul", "실패", "실패." },
        TextCase { "question_mark", "Why?", "Why?." }, TextCase { "colon", "Reason:", "Reason:." },
        TextCase { "slash_just_past_the_stop", "a/", "a/." }, TextCase { "full_stop", "Done.", "Done." },
        TextCase { "exclamation", "Stop!", "Stop!" }, TextCase { "parenthesis", "(x)", "(x)" },
        TextCase { "quotation_mark", "Cannot open file \"a\"", "Cannot open file \"a\"" },
        TextCase { "space", "trailing ", "trailing " }, TextCase { "hyphen", "a-", "a-" },
        TextCase { "empty", "", "" }),
    caseName<TextCase>);

TEST_P(ApplicationTitleTest, CutsAtTheFirstDotAndLowersAllButTheFirstCharacter)
{
    EXPECT_EQ(applicationTitle(GetParam().fileName), GetParam().title);
}

// The cut comes at the first dot, so report.final.exe leaves report and .hidden leaves an empty
// title. The first character keeps its case: donation-Tally.exe does not gain a capital.
INSTANTIATE_TEST_SUITE_P(FileNames, ApplicationTitleTest,
    testing::Values(TitleCase { "capitals_with_extension", "MYTOOL.EXE", "Mytool" },
        TitleCase { "two_dots", "report.final.exe", "report" },
        TitleCase { "no_dot", "donation-tally", "donation-tally" },
        TitleCase { "no_dot_in_capitals", "TALLY", "Tally" },
        TitleCase { "first_kept_lower", "donation-Tally.exe", "donation-tally" },
        TitleCase { "dot_first", ".hidden", "" }),
    caseName<TitleCase>);

TEST(ErrorBoxTest, IsACriticalBoxWithOneOkButtonUnderTheApplicationTitle)
{
    const auto box = makeErrorBox(nullptr, "Stream write error");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->text(), "Stream write error.");
    EXPECT_EQ(box->windowTitle(), "window_tests") << "named after this test program";
    EXPECT_TRUE(box->isModal());
}

TEST(ErrorBoxTest, ShowsWhatACommandThrowsAndNothingWhenItSucceeds)
{
    struct Row {
        const char* name;
        std::function<void()> command;
        QString shown; // empty when no box is expected
    };
    const Row rows[] = {
        { "succeeds", [] {}, "" },
        { "run_error", [] { throw tally::Error(u"''abc'' is not a valid integer value"); },
            "''abc'' is not a valid integer value." },
        // The C++ library's words mean nothing to a user; memory running out is said as the
        // command line says it.
        { "out_of_memory", [] { throw std::bad_alloc(); }, "Out of memory." },
        { "other_exception", [] { throw std::runtime_error("vector::_M_realloc_insert"); }, "Unexpected error." },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DialogSeam::reset();
        if (!row.shown.isEmpty()) {
            DialogSeam::setNextMessageBoxAnswer(QMessageBox::Ok);
        }
        runShowingErrors(nullptr, row.command);
        if (row.shown.isEmpty()) {
            EXPECT_TRUE(DialogSeam::shown().empty());
        } else {
            // Ends the test when the count is wrong, because the lines below read the first entry.
            ASSERT_EQ(DialogSeam::shown().size(), 1u);
            EXPECT_EQ(DialogSeam::shown()[0].kind, DialogSeam::Kind::MessageBox);
            EXPECT_EQ(DialogSeam::shown()[0].text, row.shown);
        }
    }
    DialogSeam::reset();
}
