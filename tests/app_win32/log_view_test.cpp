#include "window_fixture.h"

#include "app/win32/log_view.h"
#include "app/window_rules.h"

#include <richedit.h>

namespace {

class LogViewTest : public WindowTest {
protected:
    HWND view() const { return form->RichEdit2->handle(); }

    // Types text at the end of the view, key by key, as the user would.
    void typeAtEnd(std::wstring_view text) const
    {
        SetFocus(view());
        const LRESULT end = SendMessageW(view(), WM_GETTEXTLENGTH, 0, 0);
        SendMessageW(view(), EM_SETSEL, end, end);
        for (const wchar_t unit : text) {
            // Enter as a key gives both messages; which of them makes the break is the control's affair.
            if (unit == L'\n') {
                SendMessageW(view(), WM_KEYDOWN, VK_RETURN, 1);
                SendMessageW(view(), WM_CHAR, L'\r', 1);
                SendMessageW(view(), WM_KEYUP, VK_RETURN, 1);
            } else {
                SendMessageW(view(), WM_CHAR, unit, 1);
            }
        }
    }

    CHARRANGE selection() const
    {
        CHARRANGE range {};
        SendMessageW(view(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        return range;
    }
};

std::wstring toWideText(std::u16string_view text) { return { text.begin(), text.end() }; }

} // namespace

TEST_F(LogViewTest, AppendsEachLineOnALineOfItsOwn)
{
    struct Row {
        const char* name;
        const wchar_t* typed; // by the user before the append, at the end
        const wchar_t* after; // the view's text after appending "line"
    };
    const Row rows[] = {
        { "empty view: the line and a break", L"", L"line\n" },
        { "typed text without Enter: a break, then the line", L"typed", L"typed\nline" },
        { "typed text ended by Enter: into the empty last line", L"typed\n", L"typed\nline\n" },
        { "only Enter typed", L"\n", L"\nline\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetWindowTextW(view(), L"");
        typeAtEnd(row.typed);
        EXPECT_EQ(form->RichEdit2->text(), row.typed);
        form->RichEdit2->appendLine(u"line");
        EXPECT_EQ(form->RichEdit2->text(), row.after);

        const auto length = static_cast<LONG>(std::wstring_view(row.after).size());
        EXPECT_EQ(selection().cpMin, length) << "the caret stands after the line";
        EXPECT_EQ(selection().cpMax, length);
        EXPECT_FALSE(SendMessageW(view(), EM_CANUNDO, 0, 0)) << "the append cannot be taken back";
    }
}

TEST_F(LogViewTest, AFullViewDropsItsOldestLinesAsTheRuleSays)
{
    // The rule on a plain string is the reference; the control must hold exactly what it gives,
    // across the capacity, with the user typing in between.
    std::u16string expected;
    // Lines go in one by one and in runs of many, compared after each.
    const auto append = [&](std::u16string_view line) {
        form->RichEdit2->appendLine(line);
        window_rules::appendLine(expected, line);
        // Not ASSERT_EQ: the two texts would fill the screen.
        ASSERT_TRUE(form->RichEdit2->text() == toWideText(expected));
    };
    const auto appendRun = [&](int count) {
        form->RichEdit2->beginAppending();
        for (int i = 0; i < count; ++i) {
            // Lines of many lengths, in words the view can wrap between.
            std::u16string line = u"미나>>Rose";
            for (int word = 0; word < (i + count) % 17; ++word) {
                line += u" 1,200";
            }
            form->RichEdit2->appendLine(line);
            window_rules::appendLine(expected, line);
        }
        form->RichEdit2->endAppending();
        ASSERT_TRUE(form->RichEdit2->text() == toWideText(expected)) << "after a run of " << count;
    };

    appendRun(700);
    append(u"하나>>Gold Star 2");
    typeAtEnd(L"typed");
    expected += u"typed";
    appendRun(600);
    appendRun(1500); // more than the view holds: all that was there before gives way
    typeAtEnd(L"typed");
    expected += u"typed";
    for (int i = 0; i < 30; ++i) {
        append(u"준호>>Rose -5 and then some words to make the line longer");
    }
    EXPECT_GT(expected.size(), window_rules::kViewCapacity - 200);
    EXPECT_LE(form->RichEdit2->length(), window_rules::kViewCapacity);

    // A long line makes many lines go at once. (Not one as long as the view: the rule cuts it on a
    // string as anywhere, and Wine's control takes most of a minute to lay a paragraph of 64K out.)
    std::u16string longLine;
    while (longLine.size() < 5000) {
        longLine += u"가나다 ";
    }
    append(longLine);
    append(u"after");
}

TEST_F(LogViewTest, TheViewTakesItsWholeCapacity)
{
    // Lines of 1023 characters and a break: exactly 64 of them fill the view.
    const std::u16string line(1023, u'x');
    for (int i = 0; i < 64; ++i) {
        form->RichEdit2->appendLine(line);
    }
    EXPECT_EQ(form->RichEdit2->length(), window_rules::kViewCapacity);
    EXPECT_EQ(form->RichEdit2->text().size(), window_rules::kViewCapacity) << "the control took all of it";
}
