#include "window_fixture.h"

#include "generated_log.h"
#include "sample_log.h"
#include "test_support.h"

#include "app/win32/error_box.h"
#include "app/win32/log_view.h"
#include "app/window_rules.h"

#include "tally/codepage.h"
#include "tally/tally_run.h"

#include <filesystem>
#include <optional>

namespace {

using Kind = DialogSeam::Kind;

const std::wstring kSampleLog = std::filesystem::path(EXAMPLES_DIR "/sample-log.txt").wstring();
const std::wstring kSampleEcho = wide(test::kSampleEcho);

std::vector<Kind> shownKinds()
{
    std::vector<Kind> kinds;
    for (const DialogSeam::Shown& shown : DialogSeam::shown()) {
        kinds.push_back(shown.kind);
    }
    return kinds;
}

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    if (!std::filesystem::exists(path)) {
        return std::nullopt;
    }
    return test::readBytes(path);
}

// The same run with no window: the echo lines as one text, the report where it is asked to go.
class PlainFrontEnd : public tally::RunFrontEnd {
public:
    PlainFrontEnd(std::filesystem::path log, std::filesystem::path report)
        : m_log(std::move(log))
        , m_report(std::move(report))
    {
    }
    std::optional<std::filesystem::path> chooseLogFile() override { return m_log; }
    std::optional<std::filesystem::path> chooseReportFile() override { return m_report; }
    void appendEchoLine(std::u16string_view line) override
    {
        echo.append(line.begin(), line.end());
        echo += L'\n';
    }
    std::wstring echo;

private:
    std::filesystem::path m_log;
    std::filesystem::path m_report;
};

class WindowRunTest : public WindowTest {
protected:
    void runWith(std::optional<std::wstring> log, std::optional<std::wstring> report)
    {
        DialogSeam::setNextOpenAnswer(std::move(log));
        DialogSeam::setNextSaveAnswer(std::move(report));
        click();
    }

    std::wstring path(const char* name) const { return (dir / name).wstring(); }

    std::wstring writeLog(const char* name, std::u16string_view text) const
    {
        test::writeBytes(dir / name, test::cp949(text));
        return path(name);
    }

    // A log of so many donations, under a few names and items, each after a line of chat.
    std::wstring writeGeneratedLog(const char* name, int donations) const
    {
        return writeLog(name, test::generatedDonationLog(donations));
    }

    test::TempDir dir;
};

} // namespace

TEST_F(WindowRunTest, EchoesTheDonationsAndSavesTheReportEachRunAfresh)
{
    // The run's echo lines are in the view before the save dialog opens over it.
    std::vector<std::wstring> viewBehindSave;
    DialogSeam::setOnShown([&](const DialogSeam::Shown& shown) {
        if (shown.kind == Kind::SaveFile) {
            viewBehindSave.push_back(form->RichEdit2->text());
        }
    });
    runWith(kSampleLog, path("report.csv"));
    EXPECT_EQ(form->RichEdit2->text(), kSampleEcho);
    EXPECT_EQ(readFile(path("report.csv")), test::kSampleReport);

    // The second run adds its echo lines below the first run's; its report is its own tally.
    const FileDialog* firstOpenDialog = form->OpenDialog1.get();
    runWith(kSampleLog, path("again.csv"));
    EXPECT_EQ(form->RichEdit2->text(), kSampleEcho + kSampleEcho);
    EXPECT_EQ(readFile(path("again.csv")), test::kSampleReport);
    EXPECT_NE(form->OpenDialog1.get(), firstOpenDialog) << "each run opens a new dialog";

    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile, Kind::OpenFile, Kind::SaveFile }));
    EXPECT_EQ(DialogSeam::shown()[3].text, path("report.csv")) << "the last report path is offered again";
    EXPECT_EQ(viewBehindSave, (std::vector { kSampleEcho, kSampleEcho + kSampleEcho }));
}

TEST_F(WindowRunTest, DialogsAreSetUpAsTheUserSeesThem)
{
    runWith(kSampleLog, path("report.csv"));
    runWith(kSampleLog, std::nullopt);
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile, Kind::OpenFile, Kind::SaveFile }));

    for (const std::size_t index : { 0u, 2u }) {
        const DialogSeam::Shown& open = DialogSeam::shown()[index];
        SCOPED_TRACE(index);
        EXPECT_EQ(open.owner, form->handle());
        EXPECT_EQ(open.title, wide("가지고오기"));
        EXPECT_EQ(open.filter, wide("파일(*.txt)") + L'\0' + L"*.txt;*.htm;*.html;");
        EXPECT_EQ(open.flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST));
        EXPECT_EQ(open.text, L"") << "no file name carried over";
        EXPECT_EQ(open.folder, L"") << "no folder carried over";
    }
    for (const std::size_t index : { 1u, 3u }) {
        const DialogSeam::Shown& save = DialogSeam::shown()[index];
        SCOPED_TRACE(index);
        EXPECT_EQ(save.owner, form->handle());
        EXPECT_EQ(save.title, L"") << "the system's own title";
        EXPECT_EQ(save.filter, std::wstring(L"CSV(*.csv)") + L'\0' + L"*.csv;");
        // The save dialog asks before it replaces a file, as the project chose.
        EXPECT_EQ(save.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT));
    }
    EXPECT_EQ(DialogSeam::shown()[1].text, L"");
    EXPECT_EQ(DialogSeam::shown()[3].text, path("report.csv"));
}

TEST_F(WindowRunTest, CancellingTheLogStillOffersTheHeaderCancellingTheReportWritesNothing)
{
    runWith(std::nullopt, path("header.csv"));
    EXPECT_EQ(readFile(path("header.csv")), "NICK,SUM,\r\n");
    EXPECT_EQ(form->RichEdit2->text(), L"");

    runWith(kSampleLog, std::nullopt);
    EXPECT_EQ(form->RichEdit2->text(), kSampleEcho);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing else written";
    EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile, Kind::OpenFile, Kind::SaveFile }));
}

TEST_F(WindowRunTest, AnErrorMidLogShowsTheErrorBoxAndTheWindowGoesOn)
{
    const std::wstring log = writeLog("bad.txt",
        u"[미나]\r\n'Rose 5개' 기증 했습니다\r\n'Rose 1x2개' 기증 했습니다\r\n'Rose 7개' 기증 "
        u"했습니다\r\n");
    DialogSeam::setNextOpenAnswer(log);
    DialogSeam::setNextMessageBoxAnswer(IDOK);
    click();

    EXPECT_EQ(form->RichEdit2->text(), wide("미나>>Rose 5\n미나>>Rose 1x2\n"));
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::MessageBox })) << "no save dialog";
    const DialogSeam::Shown& box = DialogSeam::shown()[1];
    EXPECT_EQ(box.text, L"''1x2'' is not a valid integer value.");
    EXPECT_EQ(box.title, L"win32_window_tests") << "the title from the executable's name";
    EXPECT_EQ(box.title, applicationTitle());
    EXPECT_EQ(box.flags, static_cast<DWORD>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(box.owner, form->handle());

    // The window is still usable: the next click is a whole new run.
    runWith(kSampleLog, path("report.csv"));
    EXPECT_EQ(form->RichEdit2->text(), wide("미나>>Rose 5\n미나>>Rose 1x2\n") + kSampleEcho);
    EXPECT_EQ(readFile(path("report.csv")), test::kSampleReport);
}

TEST_F(WindowRunTest, FileErrorsEndTheRunInTheErrorBox)
{
    const std::wstring missing = path("missing.txt");
    DialogSeam::setNextOpenAnswer(missing);
    DialogSeam::setNextMessageBoxAnswer(IDOK);
    click();
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::MessageBox }));
    EXPECT_EQ(DialogSeam::shown()[1].text.rfind(L"Cannot open file \"" + missing + L"\". ", 0), 0u)
        << "the path and then the system's words";

    DialogSeam::reset();
    DialogSeam::setNextOpenAnswer(kSampleLog);
    DialogSeam::setNextSaveAnswer(path("no-such-folder\\report.csv"));
    DialogSeam::setNextMessageBoxAnswer(IDOK);
    click();
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile, Kind::MessageBox }));
    EXPECT_EQ(DialogSeam::shown()[2].text.rfind(L"Cannot create file \"" + path("no-such-folder\\report.csv"), 0), 0u);

    // The log itself, by another spelling: refused, whatever the dialog asked, and the log stays.
    const std::wstring log = writeLog("log.txt", u"[미나] 'Rose 5개' 기증 했습니다\r\n");
    const std::string before = readFile(log).value_or("");
    CreateDirectoryW(path("sub").c_str(), nullptr);
    DialogSeam::reset();
    DialogSeam::setNextOpenAnswer(log);
    DialogSeam::setNextSaveAnswer(path("sub\\..\\LOG.TXT"));
    DialogSeam::setNextMessageBoxAnswer(IDOK);
    click();
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile, Kind::MessageBox }));
    EXPECT_EQ(DialogSeam::shown()[2].text, L"Cannot write the report over its own log \"" + log + L"\"");
    EXPECT_EQ(readFile(log), before);
}

TEST_F(WindowRunTest, ABigLogGivesTheReportOfTheRunWithoutAWindow)
{
    // 50,000 donations come to far more echo text than the view holds; its oldest lines give way
    // and the run goes on to the same report as the plain run.
    const std::wstring log = writeGeneratedLog("big.txt", 50000);
    PlainFrontEnd plain(log, path("plain.csv"));
    tally::runTally(plain, tally::Codepage::fromSetting("949"));

    runWith(log, path("window.csv"));
    EXPECT_EQ(readFile(path("window.csv")), readFile(path("plain.csv")));

    std::u16string expectedView;
    for (std::size_t start = 0; start < plain.echo.size();) {
        const std::size_t end = plain.echo.find(L'\n', start);
        window_rules::appendLine(expectedView,
            std::u16string_view(reinterpret_cast<const char16_t*>(plain.echo.data()) + start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(form->RichEdit2->text(), std::wstring(expectedView.begin(), expectedView.end()));

    // Five runs in a row of a log of 2,000 donations each report that log alone.
    const std::wstring smaller = writeGeneratedLog("smaller.txt", 2000);
    PlainFrontEnd plainSmaller(smaller, path("plain-smaller.csv"));
    tally::runTally(plainSmaller, tally::Codepage::fromSetting("949"));
    for (int run = 0; run < 5; ++run) {
        runWith(smaller, path("window-smaller.csv"));
        EXPECT_EQ(readFile(path("window-smaller.csv")), readFile(path("plain-smaller.csv"))) << run;
    }
    EXPECT_LE(form->RichEdit2->length(), window_rules::kViewCapacity);
}

TEST_F(WindowRunTest, EnterOnTheFocusedButtonStartsARunEscapeAndEnterElsewhereDoNot)
{
    // Keys as the message loop hands them to the dialog manager.
    const auto press = [this](HWND target, WPARAM key) {
        MSG message { target, WM_KEYDOWN, key, 0, 0, {} };
        if (!IsDialogMessageW(form->handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    };
    const HWND view = form->RichEdit2->handle();

    SetFocus(view);
    press(view, VK_ESCAPE);
    press(view, VK_RETURN);
    EXPECT_EQ(form->RichEdit2->text(), L"\n") << "Enter in the view is a line break";
    SetFocus(form->Button1);
    press(form->Button1, VK_ESCAPE);
    EXPECT_TRUE(DialogSeam::shown().empty()) << "no run started";

    DialogSeam::setNextOpenAnswer(std::nullopt);
    DialogSeam::setNextSaveAnswer(std::nullopt);
    SetFocus(form->Button1);
    press(form->Button1, VK_RETURN);
    EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile }));
}
