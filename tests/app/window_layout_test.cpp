/*
 * Drives a real main window, made anew for each test by WindowTest, and checks how it starts, how
 * its parts share the space at different sizes, where the focus goes and when a selection is
 * painted. Keys are sent to one widget, and the effect is read from the focus, the text, the
 * dialogs DialogSeam recorded or the painted pixels. The focus checks rely on the fixture having
 * waited until the window is active.
 */
#include "window_fixture.h"

#include "app/qt/log_view.h"
#include "app/qt/panel.h"

#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QScreen>

namespace {

struct ResizeCase {
    const char* name;
    QSize client;
};

// WithParamInterface adds the parameter to the WindowTest fixture; TestWithParam would bring in a
// second testing::Test base.
class WindowResizeTest : public WindowTest, public testing::WithParamInterface<ResizeCase> { };

} // namespace

TEST_F(WindowTest, StartsAsDescribed)
{
    EXPECT_EQ(form->windowTitle(), "Form1");
    EXPECT_EQ(form->size(), QSize(288, 334));
    EXPECT_EQ(form->geometry().center(), form->screen()->availableGeometry().center());

    // Found by name, as the run and the tests know them.
    EXPECT_EQ(form->findChild<Panel*>("Panel1"), form->Panel1);
    EXPECT_EQ(form->findChild<QPushButton*>("Button1"), form->Button1);
    EXPECT_EQ(form->findChild<LogView*>("RichEdit2"), form->RichEdit2);
    EXPECT_EQ(form->findChild<QFileDialog*>("SaveDialog"), form->SaveDialog);
    EXPECT_EQ(form->Button1->parentWidget(), form->Panel1);

    EXPECT_EQ(form->Panel1->caption(), "Panel1");
    EXPECT_EQ(form->Button1->text(), "파일선택(*.txt)");
    EXPECT_TRUE(form->RichEdit2->toPlainText().isEmpty());
    EXPECT_FALSE(form->RichEdit2->isReadOnly());

    for (const QWidget* widget : { static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->RichEdit2) }) {
        // value(0) gives an empty string when the list has no family, so the check fails without
        // reading out of range.
        EXPECT_EQ(widget->font().families().value(0), "Tahoma");
        EXPECT_EQ(widget->font().pixelSize(), 11);
    }
}

TEST_P(WindowResizeTest, PanelAndButtonKeepTheirPlaceAndTheViewTakesTheRest)
{
    const QSize client = GetParam().client;
    form->resize(client);
    EXPECT_EQ(form->size(), client);
    // The panel's 31 pixels are the button's 25 with 3 above and 3 below. The button keeps its
    // width of 169 even in a window 100 wide, and a client height of 31 leaves the view a height
    // of 0.
    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, client.width(), 31));
    EXPECT_EQ(form->Button1->geometry(), QRect(3, 3, 169, 25));
    EXPECT_EQ(form->RichEdit2->geometry(), QRect(0, 31, client.width(), client.height() - 31));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowResizeTest,
    testing::Values(ResizeCase { "design", { 288, 334 } }, ResizeCase { "larger", { 640, 480 } },
        ResizeCase { "narrower_than_the_button", { 100, 200 } }, ResizeCase { "just_the_panel", { 288, 31 } }),
    [](const testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, FocusStartsInTheViewAndTabGoesToTheButtonAndBack)
{
    EXPECT_EQ(QApplication::focusWidget(), form->RichEdit2);
    QTest::keyClick(form->RichEdit2, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Button1);
    QTest::keyClick(form->Button1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->RichEdit2) << "the panel takes no focus";
    QTest::keyClick(form->RichEdit2, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form->Button1);
    EXPECT_TRUE(form->RichEdit2->toPlainText().isEmpty()) << "Tab is not typed into the view";
}

TEST_F(WindowTest, EnterInTheViewBreaksTheLine)
{
    QTest::keyClicks(form->RichEdit2, "ab");
    QTest::keyClick(form->RichEdit2, Qt::Key_Return);
    QTest::keyClicks(form->RichEdit2, "c");
    EXPECT_EQ(form->RichEdit2->toPlainText(), "ab\nc");
}

TEST_F(WindowTest, EnterAndSpaceOnTheButtonStartARunAndEscapeDoesNothing)
{
    form->Button1->setFocus();
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space }) {
        SCOPED_TRACE(key);
        // Emptied so that each key is judged by its own dialogs. Cancelling the open dialog does
        // not end the run: the save dialog still comes and needs an answer too, which makes two.
        DialogSeam::reset();
        DialogSeam::setNextOpenAnswer(std::nullopt);
        DialogSeam::setNextSaveAnswer(std::nullopt);
        QTest::keyClick(form->Button1, key);
        EXPECT_EQ(DialogSeam::shown().size(), 2u);
    }

    // Without this the last key's two dialogs would still be on record and fail the check for
    // none.
    DialogSeam::reset();
    QTest::keyClick(form->Button1, Qt::Key_Escape);
    QTest::keyClick(form->RichEdit2, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(DialogSeam::shown().empty());
}

TEST_F(WindowTest, SelectionShowsOnlyWhileTheViewHasTheFocus)
{
    form->RichEdit2->setPlainText("selected text");
    form->RichEdit2->selectAll();
    const QColor highlight = form->RichEdit2->palette().color(QPalette::Active, QPalette::Highlight);
    // Paints the view afresh at each call and looks for a pixel of exactly the active highlight
    // colour, so the result follows the focus as it moves below.
    const auto showsHighlight = [&] {
        const QImage image = form->RichEdit2->viewport()->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) == highlight) {
                    return true;
                }
            }
        }
        return false;
    };

    EXPECT_TRUE(showsHighlight());
    form->Button1->setFocus();
    EXPECT_FALSE(showsHighlight());
    form->RichEdit2->setFocus();
    EXPECT_TRUE(showsHighlight());
}
