#include "window_fixture.h"

#include "app/win32/form_scale.h"
#include "app/win32/log_view.h"

#include <richedit.h>

namespace {

// A place and size, as the design gives them.
struct Place {
    int left, top, width, height;
    bool operator==(const Place&) const = default;
    friend void PrintTo(const Place& place, std::ostream* out)
    {
        *out << "{" << place.left << "," << place.top << " " << place.width << "x" << place.height << "}";
    }
};

Place toPlace(const RECT& r) { return { r.left, r.top, r.right - r.left, r.bottom - r.top }; }

// A child's place in its parent's client area.
Place placeInParent(HWND child)
{
    RECT place;
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&place), 2);
    return toPlace(place);
}

Place clientRect(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    return toPlace(client);
}

std::wstring className(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

class WindowLayoutTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (form->scale().numerator != form->scale().denominator) {
            GTEST_SKIP() << "the screen is not at 96 pixels per inch, so the design is scaled";
        }
    }
};

} // namespace

TEST_F(WindowLayoutTest, StartsAsDesignedCentredWithTheViewFocused)
{
    EXPECT_EQ(windowText(form->handle()), L"Form1");
    EXPECT_EQ(clientRect(form->handle()), (Place { 0, 0, 288, 334 }));
    EXPECT_EQ(placeInParent(form->Panel1), (Place { 0, 0, 288, 31 }));
    EXPECT_EQ(windowText(form->Panel1), L"Panel1");
    EXPECT_EQ(GetParent(form->Button1), form->Panel1);
    EXPECT_EQ(placeInParent(form->Button1), (Place { 3, 3, 169, 25 }));
    EXPECT_EQ(windowText(form->Button1), wide("파일선택(*.txt)"));
    EXPECT_EQ(placeInParent(form->RichEdit2->handle()), (Place { 0, 31, 288, 303 }));
    EXPECT_EQ(form->RichEdit2->text(), L"") << "empty at start-up";
    EXPECT_EQ(GetFocus(), form->RichEdit2->handle());

    RECT workArea;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT frame;
    GetWindowRect(form->handle(), &frame);
    EXPECT_LE(std::abs((frame.left - workArea.left) - (workArea.right - frame.right)), 1);
    EXPECT_LE(std::abs((frame.top - workArea.top) - (workArea.bottom - frame.bottom)), 1);
}

TEST_F(WindowLayoutTest, ControlsAreTheSystemsOwnAsDescribed)
{
    const HWND view = form->RichEdit2->handle();
    EXPECT_EQ(CompareStringOrdinal(className(view).c_str(), -1, richEditClass(), -1, TRUE), CSTR_EQUAL);
    const LONG_PTR style = GetWindowLongPtrW(view, GWL_STYLE);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_FALSE(style & ES_AUTOHSCROLL) << "words wrap at the view's width";
    EXPECT_FALSE(style & ES_NOHIDESEL) << "the selection hides without the focus";
    EXPECT_FALSE(style & ES_DISABLENOSCROLL) << "scroll bars show only when needed";
    EXPECT_FALSE(style & ES_READONLY);
    EXPECT_TRUE(GetWindowLongPtrW(view, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

    // Scroll bars come and go with the text: none while it fits, a vertical one once it does not;
    // lines wrap rather than scroll sideways.
    EXPECT_FALSE(GetWindowLongPtrW(view, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
    form->RichEdit2->beginAppending();
    for (int i = 0; i < 100; ++i) {
        form->RichEdit2->appendLine(u"미나>>Rose 1,200 in a line long enough to wrap at the width of the view");
    }
    form->RichEdit2->endAppending();
    EXPECT_TRUE(GetWindowLongPtrW(view, GWL_STYLE) & WS_VSCROLL);
    EXPECT_FALSE(GetWindowLongPtrW(view, GWL_STYLE) & WS_HSCROLL);

    CHARFORMAT2W format {};
    format.cbSize = sizeof format;
    SendMessageW(view, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    EXPECT_EQ(format.bCharSet, HANGEUL_CHARSET);
    EXPECT_STREQ(format.szFaceName, L"Tahoma");

    const LONG_PTR buttonStyle = GetWindowLongPtrW(form->Button1, GWL_STYLE);
    EXPECT_EQ(buttonStyle & BS_TYPEMASK, BS_PUSHBUTTON) << "not the default button";
    EXPECT_TRUE(buttonStyle & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongPtrW(form->Panel1, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(WindowLayoutTest, TabMovesTheFocusBetweenViewAndButtonAndIsNotTyped)
{
    const HWND view = form->RichEdit2->handle();
    EXPECT_EQ(GetNextDlgTabItem(form->handle(), view, FALSE), form->Button1);
    EXPECT_EQ(GetNextDlgTabItem(form->handle(), form->Button1, FALSE), view);
    EXPECT_EQ(GetNextDlgTabItem(form->handle(), view, TRUE), form->Button1);

    // Tab pressed in the view, as the message loop hands it on.
    MSG tab { view, WM_KEYDOWN, VK_TAB, 0, 0, {} };
    EXPECT_FALSE(SendMessageW(view, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)) & DLGC_WANTTAB);
    EXPECT_TRUE(IsDialogMessageW(form->handle(), &tab));
    EXPECT_EQ(GetFocus(), form->Button1);
    EXPECT_EQ(form->RichEdit2->text(), L"");

    // Enter in the view is the view's own: a line break.
    MSG enter { view, WM_KEYDOWN, VK_RETURN, 0, 0, {} };
    EXPECT_TRUE(SendMessageW(view, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter))
        & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE));
}

TEST_F(WindowLayoutTest, ResizingKeepsThePanelOnTopAndTheButtonInPlace)
{
    RECT frame { 0, 0, 500, 400 };
    AdjustWindowRectEx(
        &frame, GetWindowLongW(form->handle(), GWL_STYLE), FALSE, GetWindowLongW(form->handle(), GWL_EXSTYLE));
    SetWindowPos(
        form->handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);

    EXPECT_EQ(clientRect(form->handle()), (Place { 0, 0, 500, 400 }));
    EXPECT_EQ(placeInParent(form->Panel1), (Place { 0, 0, 500, 31 }));
    EXPECT_EQ(placeInParent(form->Button1), (Place { 3, 3, 169, 25 }));
    EXPECT_EQ(placeInParent(form->RichEdit2->handle()), (Place { 0, 31, 500, 369 }));
}

TEST(FormScaleTest, TheDesignFollowsTheFontAtOtherResolutions)
{
    struct Row {
        const char* name;
        int pixelsPerInch;
        int measuredTextHeight;
        int fontHeight;
        int panelHeight;
    };
    const Row rows[] = {
        { "design resolution, never measured", 96, 14, 11, 31 },
        { "120 dpi, font as designed", 120, 13, 14, 31 },
        { "120 dpi, taller font", 120, 16, 14, 38 },
        { "144 dpi", 144, 19, 17, 45 },
        { "72 dpi, smaller font", 72, 10, 8, 24 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(windowFontHeight(row.pixelsPerInch), row.fontHeight);
        EXPECT_EQ(formScale(row.pixelsPerInch, row.measuredTextHeight).apply(31), row.panelHeight);
    }
}
