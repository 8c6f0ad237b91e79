#include "app/qt/log_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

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
    const QString first = QString(30000, u'가') + "\n";
    const QString second = QString(35524, u'x') + "\n";
    ASSERT_EQ((first + second).size(), LogView::kCapacity - 10);

    struct Row {
        const char* name;
        qsizetype lineLength;
        QString kept; // what stays of the view before the new line
    };
    for (const Row& row : { Row { "up_to_capacity", 9, first + second },
             Row { "one_past_capacity_the_oldest_line_gives_way", 10, second } }) {
        SCOPED_TRACE(row.name);
        LogView view;
        view.setPlainText(first + second);
        const QString line(row.lineLength, u'n');
        view.appendLine(line);
        EXPECT_EQ(view.toPlainText(), row.kept + line + "\n");
        EXPECT_LE(view.length(), LogView::kCapacity);
        EXPECT_EQ(view.textCursor().position(), view.length()) << "the caret stands after the insertion";
    }
}

TEST(LogViewTest, AFullViewScrollsBackAndKeepsItsNewestLines)
{
    LogView view;
    view.show();
    QTest::keyClicks(&view, "typed by the user");
    QTest::keyClick(&view, Qt::Key_Return);
    // Ten characters and a break a line: the view holds the newest 5,957 of them.
    for (int i = 0; i < 20000; ++i) {
        view.appendLine(QString("mina>>%1").arg(i % 10000, 4, 10, QChar(u'0')));
    }
    EXPECT_EQ(view.length(), 5957 * 11);
    EXPECT_FALSE(view.toPlainText().contains("typed")) << "the user's text was the oldest";
    EXPECT_TRUE(view.toPlainText().startsWith("mina>>4043\n"));
    EXPECT_TRUE(view.toPlainText().endsWith("mina>>9999\n"));

    // Still the user's to edit, and the next line follows what was typed.
    view.moveCursor(QTextCursor::End);
    QTest::keyClicks(&view, "note");
    view.appendLine("A");
    EXPECT_TRUE(view.toPlainText().endsWith("mina>>9999\nnote\nA"));
    EXPECT_LE(view.length(), LogView::kCapacity);
}

TEST(LogViewTest, ALineLongerThanTheViewTakesItAloneCutToFit)
{
    LogView view;
    view.setPlainText("earlier\n");
    view.appendLine(QString(LogView::kCapacity + 5, u'n'));
    EXPECT_EQ(view.toPlainText(), QString(LogView::kCapacity - 1, u'n') + "\n");
    view.appendLine("next");
    EXPECT_EQ(view.toPlainText(), "next\n") << "the long line gives way as a whole";
}

TEST(LogViewTest, LinesGatheredDuringARunLeaveTheSameTextAsOneByOne)
{
    // Typed text with a line separator (Shift+Enter) inside a line, then enough lines to scroll
    // back several times, one of them longer than the view.
    const QString typed = QString("typed") + QChar(QChar::LineSeparator) + "same line\nopen";
    QStringList lines;
    for (int i = 0; i < 9000; ++i) {
        lines << (i == 4000 ? QString(LogView::kCapacity + 3, u'L') : QString("줄%1>>").arg(i).repeated(1 + i % 4));
    }
    LogView oneByOne;
    oneByOne.setPlainText(typed);
    LogView gathered;
    gathered.setPlainText(typed);
    gathered.beginAppending();
    for (const QString& line : lines) {
        oneByOne.appendLine(line);
        gathered.appendLine(line);
    }
    LogView untouched;
    untouched.setPlainText(typed);
    const QString typedShown = untouched.toPlainText(); // the line separator read as a line break
    EXPECT_EQ(gathered.toPlainText(), typedShown) << "nothing shows until the end";
    gathered.endAppending();
    EXPECT_EQ(gathered.toPlainText(), oneByOne.toPlainText());
    EXPECT_EQ(gathered.document()->blockCount(), oneByOne.document()->blockCount());
    EXPECT_EQ(gathered.textCursor().position(), gathered.length());

    // Short of the capacity, the typed text stays, its open line followed by a break.
    LogView few;
    few.setPlainText(typed);
    few.beginAppending();
    few.appendLine("A");
    few.appendLine("B");
    few.endAppending();
    EXPECT_EQ(few.toPlainText(), typedShown + "\nA\nB");
    EXPECT_EQ(few.document()->blockCount(), 4) << "typed…same line / open / A / B";
}
