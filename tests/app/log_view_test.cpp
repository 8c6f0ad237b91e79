#include "app/log_view.h"

#include "tally/error.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

struct AppendCase {
    const char* name;
    QString before; // what the view holds, as the user left it
    QStringList lines;
    QString after;
};

class AppendLineTest : public testing::TestWithParam<AppendCase> { };

const char* const kInsertionError = "RichEdit line insertion error";

} // namespace

TEST_P(AppendLineTest, PutsEachLineOnItsOwn)
{
    const AppendCase& row = GetParam();
    LogView view;
    view.setPlainText(row.before);
    for (const QString& line : row.lines) {
        view.appendLine(line);
    }
    EXPECT_EQ(view.toPlainText(), row.after);
    EXPECT_EQ(view.textCursor().position(), view.length()) << "the caret stands after the insertion";
}

INSTANTIATE_TEST_SUITE_P(Cases, AppendLineTest,
    testing::Values(AppendCase { "empty_view", "", { "미나>>Rose 1,200" }, "미나>>Rose 1,200\n" },
        AppendCase { "ending_in_a_line_break", "typed\n", { "A" }, "typed\nA\n" },
        AppendCase { "typed_without_enter", "typed", { "A" }, "typed\nA" },
        AppendCase { "typed_without_enter_then_more", "typed", { "A", "B" }, "typed\nA\nB" },
        AppendCase { "successive_appends", "", { "A", "", "B" }, "A\n\nB\n" }),
    [](const testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

TEST(LogViewTest, AnAppendCannotBeUndone)
{
    LogView view;
    view.show();
    QTest::keyClicks(&view, "typed");
    view.appendLine("A");
    view.undo();
    EXPECT_EQ(view.toPlainText(), "typed\nA");
}

TEST(LogViewTest, ShowsTheNewestLineOnceControlComesBack)
{
    LogView view;
    view.resize(200, 100);
    view.show();
    view.moveCursor(QTextCursor::Start);
    for (int i = 0; i < 200; ++i) {
        view.appendLine(QString::number(i));
    }
    EXPECT_EQ(view.textCursor().position(), view.length());
    QApplication::processEvents();
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect())) << "the caret's line is in sight";
}

TEST(LogViewTest, CapacityCountsEveryCharacterAndEachLineBreakAsOne)
{
    // The view holds 65,526 characters in three lines; an append adds the line and one break.
    const QString filled = QString(30000, u'가') + "\n" + QString(35524, u'x') + "\n";
    ASSERT_EQ(filled.size(), LogView::kCapacity - 10);

    struct Row {
        const char* name;
        qsizetype lineLength;
        bool fits;
    };
    for (const Row row : { Row { "up_to_capacity", 9, true }, Row { "one_past_capacity", 10, false } }) {
        SCOPED_TRACE(row.name);
        LogView view;
        view.setPlainText(filled);
        const QString line(row.lineLength, u'n');
        if (row.fits) {
            view.appendLine(line);
            EXPECT_EQ(view.length(), LogView::kCapacity);
            EXPECT_EQ(view.toPlainText(), filled + line + "\n");
        } else {
            try {
                view.appendLine(line);
                ADD_FAILURE() << "no error";
            } catch (const tally::Error& error) {
                EXPECT_EQ(error.what(), std::string(kInsertionError));
            }
            EXPECT_EQ(view.toPlainText(), filled) << "nothing of the line is added";
        }
    }
}

TEST(LogViewTest, FillingUpKeepsEveryLineBeforeTheOneThatDoesNotFit)
{
    LogView view;
    const QString line = "mina>>Rose"; // ten characters and a break: 5,957 lines fit in 65,536
    int appended = 0;
    try {
        for (;; ++appended) {
            view.appendLine(line);
        }
    } catch (const tally::Error& error) {
        EXPECT_EQ(error.what(), std::string(kInsertionError));
    }
    EXPECT_EQ(appended, 5957);
    EXPECT_EQ(view.toPlainText(), QString(line + "\n").repeated(5957));
}
