/*
 * Checks the window's geometry, fonts, control styles and keyboard focus by asking Windows about
 * the live controls, and compares the answers with the design's pixel figures. Small helpers turn
 * window handles into comparable values. Tests with literal figures need an unscaled form, so
 * their fixture skips them on a scaled screen. The two resolution tests run on any screen and
 * share one check, which works out the expected places from the font's measured height. The last
 * test covers that arithmetic alone, without a window.
 */
#include "window_fixture.h"

#include "app/win32/form_scale.h"
#include "app/win32/log_view.h"

#include <richedit.h>

#include <cstdio>

namespace {

// A place and size, as the design gives them.
struct Place {
    int left, top, width, height;
    bool operator==(const Place&) const = default;
    // GoogleTest finds this by argument-dependent lookup, so a failed comparison reads like {0,31
    // 288x303} rather than a dump of bytes.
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
    // The rectangle is passed as two points, top left and bottom right, and a null source window
    // means screen coordinates. Both corners move by the same offset, so the size, borders
    // included, is kept.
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

// The handle still belongs to the window that set it, so callers must not delete it. Null means
// the control uses the system font.
HFONT fontOf(HWND control) { return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)); }

int characterHeight(HFONT font)
{
    LOGFONTW logFont {};
    GetObjectW(font, sizeof logFont, &logFont);
    // A negative lfHeight asks for a character height, without internal leading, so a font made
    // with -14 gives 14 here. A font made with a positive cell height would come out negative and
    // fail the comparisons.
    return -logFont.lfHeight;
}

// The rich-edit view keeps its font as a character format, its height in twips of the screen.
int viewCharacterHeight(HWND view)
{
    CHARFORMAT2W format {};
    // The control tells the versions of this structure apart by its size, so cbSize has to be set
    // before the message is sent.
    format.cbSize = sizeof format;
    SendMessageW(view, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A twip is 1/1440 inch: 165 twips at 96 pixels per inch are 165 * 96 / 1440 = 11 pixels.
    return MulDiv(format.yHeight, pixelsPerInch, 1440);
}

// The window's fonts and places at the resolution it is fitted to, against the rule: the window
// font follows the resolution, everything else the height that font measures.
FormScale expectLaidOutByTheRule(const TForm1& form)
{
    const int pixelsPerInch = form.pixelsPerInch();
    EXPECT_EQ(characterHeight(fontOf(form.Button1)), windowFontHeight(pixelsPerInch));
    // Compares handles, not looks: panel and button must share one font object.
    EXPECT_EQ(fontOf(form.Panel1), fontOf(form.Button1));
    const FormScale scale = formScale(pixelsPerInch, measuredTextHeight(fontOf(form.Button1)));
    // Cross-multiplied, so that equal ratios match even when they are written with different
    // terms, and no division rounds a difference away.
    EXPECT_EQ(form.scale().numerator * scale.denominator, scale.numerator * form.scale().denominator);
    EXPECT_EQ(viewCharacterHeight(form.RichEdit2->handle()), scale.apply(11));

    const Place client = clientRect(form.handle());
    // Scaled once and used for both the panel's height and the view's top, so the two must meet
    // exactly; the view takes whatever height is left.
    const int panelHeight = scale.apply(31);
    EXPECT_EQ(placeInParent(form.Panel1), (Place { 0, 0, client.width, panelHeight }));
    EXPECT_EQ(
        placeInParent(form.Button1), (Place { scale.apply(3), scale.apply(3), scale.apply(169), scale.apply(25) }));
    EXPECT_EQ(
        placeInParent(form.RichEdit2->handle()), (Place { 0, panelHeight, client.width, client.height - panelHeight }));
    // The client size is not checked here, only that the controls fill it. Callers use the
    // returned scale to check the size itself.
    return scale;
}

class WindowLayoutTest : public WindowTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the scale is read from the form. Skipping
        // here keeps the test body from running at all.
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
    // The spare space may be odd and then cannot be split evenly: 101 pixels leave 50 on one side
    // and 51 on the other.
    EXPECT_LE(std::abs((frame.left - workArea.left) - (workArea.right - frame.right)), 1);
    EXPECT_LE(std::abs((frame.top - workArea.top) - (workArea.bottom - frame.bottom)), 1);
}

TEST_F(WindowLayoutTest, ControlsAreTheSystemsOwnAsDescribed)
{
    const HWND view = form->RichEdit2->handle();
    // Window class names ignore case, hence the TRUE.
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
    // At 11 pixels a character, fewer than 28 lines could fit in the view's 303 pixels, so a
    // hundred overflow it even before any of them wraps.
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
    // Button types are numbers in the low bits, not separate flags, and BS_PUSHBUTTON is 0, so the
    // type has to be masked out and compared whole.
    EXPECT_EQ(buttonStyle & BS_TYPEMASK, BS_PUSHBUTTON) << "not the default button";
    EXPECT_TRUE(buttonStyle & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongPtrW(form->Panel1, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(WindowLayoutTest, TabMovesTheFocusBetweenViewAndButtonAndIsNotTyped)
{
    const HWND view = form->RichEdit2->handle();
    // The button is the panel's child, not the form's, so the search reaches it only if the panel
    // carries WS_EX_CONTROLPARENT. With two tab stops, forward and backward from the view both end
    // at the button.
    EXPECT_EQ(GetNextDlgTabItem(form->handle(), view, FALSE), form->Button1);
    EXPECT_EQ(GetNextDlgTabItem(form->handle(), form->Button1, FALSE), view);
    EXPECT_EQ(GetNextDlgTabItem(form->handle(), view, TRUE), form->Button1);

    // Tab pressed in the view, as the message loop hands it on.
    MSG tab { view, WM_KEYDOWN, VK_TAB, 0, 0, {} };
    // The dialog manager asks the same question before it handles a key. If the view claimed Tab,
    // the key would go to the view instead of moving the focus.
    EXPECT_FALSE(SendMessageW(view, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)) & DLGC_WANTTAB);
    EXPECT_TRUE(IsDialogMessageW(form->handle(), &tab));
    EXPECT_EQ(GetFocus(), form->Button1);
    EXPECT_EQ(form->RichEdit2->text(), L"");

    // Enter in the view is the view's own: a line break.
    MSG enter { view, WM_KEYDOWN, VK_RETURN, 0, 0, {} };
    // Without this claim the dialog manager would take Enter as a press of the default button and
    // the view would never see it.
    EXPECT_TRUE(SendMessageW(view, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter))
        & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE));
}

TEST_F(WindowLayoutTest, ResizingKeepsThePanelOnTopAndTheButtonInPlace)
{
    RECT frame { 0, 0, 500, 400 };
    // The rectangle grows outwards from the wanted client area, so its left and top may turn
    // negative; only its width and height are used below.
    AdjustWindowRectEx(
        &frame, GetWindowLongW(form->handle(), GWL_STYLE), FALSE, GetWindowLongW(form->handle(), GWL_EXSTYLE));
    SetWindowPos(
        form->handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);

    EXPECT_EQ(clientRect(form->handle()), (Place { 0, 0, 500, 400 }));
    EXPECT_EQ(placeInParent(form->Panel1), (Place { 0, 0, 500, 31 }));
    EXPECT_EQ(placeInParent(form->Button1), (Place { 3, 3, 169, 25 }));
    // The view gets what the panel leaves: 400 - 31 = 369.
    EXPECT_EQ(placeInParent(form->RichEdit2->handle()), (Place { 0, 31, 500, 369 }));
}

// Whatever the screen's resolution (scripts/check-windows-dpi.sh runs this at several), the window
// starts fitted to it by the rule, at the size the design gives.
TEST_F(WindowTest, StartsFittedToTheScreensResolution)
{
    HDC screen = GetDC(nullptr);
    const int screenPixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(form->pixelsPerInch(), screenPixelsPerInch);
    const FormScale scale = expectLaidOutByTheRule(*form);
    EXPECT_EQ(clientRect(form->handle()), (Place { 0, 0, scale.apply(288), scale.apply(334) }));

    const Place client = clientRect(form->handle());
    std::printf("resolution %d dpi: window font %d px measuring %d px, scale %d/%d; client %dx%d, panel %d high, "
                "button %dx%d\n",
        form->pixelsPerInch(), characterHeight(fontOf(form->Button1)), measuredTextHeight(fontOf(form->Button1)),
        scale.numerator, scale.denominator, client.width, client.height, placeInParent(form->Panel1).height,
        placeInParent(form->Button1).width, placeInParent(form->Button1).height);
}

// Moved to a monitor of another resolution, the window follows it by the same rule, in the place
// Windows suggests; back at 96 pixels per inch the design holds exactly again.
TEST_F(WindowTest, FollowsTheResolutionOfTheMonitorItMovesTo)
{
    // 96 has to stay last, since the checks after the loop use the unscaled design figures. Each
    // step starts from the size the step before left, so rounding that piled up would show there.
    for (const int pixelsPerInch : { 120, 144, 192, 96 }) {
        SCOPED_TRACE(pixelsPerInch);
        // The expected scale comes from a font made here, not from the form's own, so a form that
        // measured the wrong font would fail.
        HFONT font = CreateFontW(-windowFontHeight(pixelsPerInch), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
            DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, L"Tahoma");
        const FormScale expected = formScale(pixelsPerInch, measuredTextHeight(font));
        DeleteObject(font);
        // The frame as it is around the client area the rule gives.
        RECT frame;
        GetWindowRect(form->handle(), &frame);
        const Place client = clientRect(form->handle());
        // Frame less client is the thickness of the borders and title bar; adding the scaled
        // client size gives the outer size to suggest. The left and top of 10 and 20 are
        // arbitrary.
        RECT suggested { 10, 20, 10 + (frame.right - frame.left) - client.width + expected.apply(288),
            20 + (frame.bottom - frame.top) - client.height + expected.apply(334) };
        // Sent rather than posted: the message carries a pointer to a local rectangle, and the
        // checks below need the new layout to be in place.
        SendMessageW(form->handle(), WM_DPICHANGED, MAKEWPARAM(pixelsPerInch, pixelsPerInch),
            reinterpret_cast<LPARAM>(&suggested));

        EXPECT_EQ(form->pixelsPerInch(), pixelsPerInch);
        expectLaidOutByTheRule(*form);
        EXPECT_EQ(clientRect(form->handle()), (Place { 0, 0, expected.apply(288), expected.apply(334) }));
    }
    EXPECT_EQ(placeInParent(form->Panel1), (Place { 0, 0, 288, 31 }));
    EXPECT_EQ(placeInParent(form->Button1), (Place { 3, 3, 169, 25 }));
    EXPECT_EQ(placeInParent(form->RichEdit2->handle()), (Place { 0, 31, 288, 303 }));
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
    // The panel heights fit 31 * measured / 13, rounded: 16 gives 38.15, so 38, and 10 gives
    // 23.85, so 24. At 96 the measured height must be ignored, as 14 would otherwise give 33. The
    // font heights fit 11 * resolution / 96, with a half rounded up: 144 gives 16.5, so 17.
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
