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

#include <new>
#include <optional>
#include <shlobj.h>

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
        : m_logs { std::move(log) }
        , m_report(std::move(report))
    {
    }
    PlainFrontEnd(std::vector<std::filesystem::path> logs, std::filesystem::path report)
        : m_logs(std::move(logs))
        , m_report(std::move(report))
    {
    }
    std::optional<std::vector<std::filesystem::path>> chooseLogFiles() override { return m_logs; }
    std::optional<std::filesystem::path> chooseReportFile() override { return m_report; }
    void appendEchoLine(std::u16string_view line) override
    {
        echo.append(line.begin(), line.end());
        echo += L'\n';
    }
    std::wstring echo;

private:
    std::vector<std::filesystem::path> m_logs;
    std::filesystem::path m_report;
};

// Files dropped on a window, as Explorer hands them over.
HDROP dropOf(const std::vector<std::wstring>& paths)
{
    std::wstring list;
    for (const std::wstring& path : paths) {
        list += path;
        list += L'\0';
    }
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(list.begin(), list.end(), reinterpret_cast<wchar_t*>(drop + 1));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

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
        EXPECT_EQ(open.flags,
            static_cast<DWORD>(
                OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_EXPLORER))
            << "several logs may be chosen at once";
        EXPECT_EQ(open.text, L"") << "no file name carried over";
        EXPECT_EQ(open.folder, L"") << "no folder carried over";
    }
    for (const std::size_t index : { 1u, 3u }) {
        const DialogSeam::Shown& save = DialogSeam::shown()[index];
        SCOPED_TRACE(index);
        EXPECT_EQ(save.owner, form->handle());
        EXPECT_EQ(save.title, L"") << "the system's own title";
        EXPECT_EQ(save.filter,
            std::wstring(L"CSV(*.csv)") + L'\0' + L"*.csv;" + L'\0' + wide("Excel 통합 문서(*.xlsx)") + L'\0'
                + L"*.xlsx;")
            << "CSV first (and chosen: the first type is), a workbook second";
        // The save dialog asks before it replaces a file, as the project chose.
        EXPECT_EQ(save.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT));
    }
    EXPECT_EQ(DialogSeam::shown()[1].text, L"");
    EXPECT_EQ(DialogSeam::shown()[3].text, path("report.csv"));
}

TEST_F(WindowRunTest, ANameTypedWithoutAnExtensionIsSavedAsCsv)
{
    // The seam completes a typed name from the dialog's own default extension, as the dialog does.
    struct Row {
        const char* typed;
        const char* saved;
    };
    const Row rows[] = {
        { "report", "report.csv" },
        { "report.txt", "report.txt" },
        { "week.1", "week.1" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        runWith(kSampleLog, path(row.typed));
        EXPECT_EQ(readFile(path(row.saved)), test::kSampleReport);
    }
    EXPECT_FALSE(std::filesystem::exists(path("report"))) << "no file without an extension";
    EXPECT_FALSE(std::filesystem::exists(path("report.txt.csv")));
}

TEST_F(WindowRunTest, TheChosenTypeNamesABareNameAndXlsxIsAWorkbookWhicheverTypeIsChosen)
{
    struct Row {
        const char* typed;
        DWORD type; // 1 CSV, 2 workbook
        const char* saved;
        bool workbook;
    };
    const Row rows[] = {
        { "week", 2, "week.xlsx", true },
        { "month", 1, "month.csv", false },
        { "year.XLSX", 1, "year.XLSX", true },
        { "day.csv", 2, "day.csv", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        DialogSeam::setNextSaveType(row.type);
        runWith(kSampleLog, path(row.typed));
        const std::optional<std::string> saved = readFile(path(row.saved));
        ASSERT_TRUE(saved);
        if (row.workbook) {
            EXPECT_EQ(saved->substr(0, 2), "PK") << "a workbook is a zip";
        } else {
            EXPECT_EQ(saved, test::kSampleReport);
        }
    }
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
    EXPECT_EQ(box.text, L"bad.txt:3: ''1x2'' is not a valid integer value.")
        << "the log and the line to fix, as the command line names them";
    EXPECT_EQ(box.title, L"win32_window_tests") << "the title from the executable's name";
    EXPECT_EQ(box.title, applicationTitle());
    EXPECT_EQ(box.flags, static_cast<DWORD>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(box.owner, form->handle());

    // The window is still usable: the next click is a whole new run.
    runWith(kSampleLog, path("report.csv"));
    EXPECT_EQ(form->RichEdit2->text(), wide("미나>>Rose 5\n미나>>Rose 1x2\n") + kSampleEcho);
    EXPECT_EQ(readFile(path("report.csv")), test::kSampleReport);
}

TEST_F(WindowRunTest, MemoryRunningOutDuringARunSaysSoInTheErrorBox)
{
    DialogSeam::setOnShown([](const DialogSeam::Shown& shown) {
        if (shown.kind == Kind::OpenFile) {
            throw std::bad_alloc(); // as a run that ran out of memory would throw it
        }
    });
    DialogSeam::setNextOpenAnswer(kSampleLog);
    DialogSeam::setNextMessageBoxAnswer(IDOK);
    click();
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::MessageBox })) << "no save dialog";
    EXPECT_EQ(DialogSeam::shown()[1].text, L"Out of memory.");
    EXPECT_TRUE(IsWindowEnabled(form->Button1)) << "the window goes on";
}

TEST_F(WindowRunTest, ALogThatCannotBeOpenedEndsTheRunInTheErrorBox)
{
    const std::wstring missing = path("missing.txt");
    DialogSeam::setNextOpenAnswer(missing);
    DialogSeam::setNextMessageBoxAnswer(IDOK);
    click();
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::MessageBox }));
    EXPECT_EQ(DialogSeam::shown()[1].text.rfind(L"Cannot open file \"" + missing + L"\". ", 0), 0u)
        << "the path and then the system's words";
}

// A save that fails shows its error, then the save dialog again on the same name, with the tally
// kept, until it is saved or cancelled. The log is refused as its own report by any spelling.
TEST_F(WindowRunTest, ASaveThatFailsIsOfferedAgainUntilItIsSavedOrCancelled)
{
    const std::wstring log = writeLog("log.txt", u"[미나] 'Rose 5개' 기증 했습니다\r\n");
    const std::string before = readFile(log).value_or("");
    CreateDirectoryW(path("sub").c_str(), nullptr);
    const std::wstring missingFolder = path("no-such-folder\\report.csv");
    const std::wstring ownLog = path("sub\\..\\LOG.TXT");
    DialogSeam::setNextOpenAnswer(log);
    DialogSeam::setNextSaveAnswer(missingFolder);
    DialogSeam::setNextMessageBoxAnswer(IDOK);
    DialogSeam::setNextSaveAnswer(ownLog);
    DialogSeam::setNextMessageBoxAnswer(IDOK);
    DialogSeam::setNextSaveAnswer(path("weekly.csv"));
    click();

    const std::vector<DialogSeam::Shown> shown = DialogSeam::shown();
    ASSERT_EQ(shownKinds(),
        (std::vector {
            Kind::OpenFile, Kind::SaveFile, Kind::MessageBox, Kind::SaveFile, Kind::MessageBox, Kind::SaveFile }));
    EXPECT_EQ(shown[2].text.rfind(L"Cannot create file \"" + missingFolder + L"\". ", 0), 0u)
        << "the path and then the system's words";
    EXPECT_EQ(shown[3].text, missingFolder) << "offered again on the same name";
    EXPECT_EQ(shown[4].text, L"Cannot write the report over its own log \"" + log + L"\"");
    EXPECT_EQ(shown[5].text, ownLog);
    EXPECT_EQ(readFile(path("weekly.csv")), "NICK,Rose,SUM,\r\n\xB9\xCC\xB3\xAA,5,5,\r\n") << "the tally kept";
    EXPECT_EQ(readFile(log), before);
    EXPECT_EQ(form->RichEdit2->text(), wide("미나>>Rose 5\n")) << "read once";

    // Cancelling the save offered again ends the run with nothing written.
    DialogSeam::reset();
    DialogSeam::setNextOpenAnswer(log);
    DialogSeam::setNextSaveAnswer(missingFolder);
    DialogSeam::setNextMessageBoxAnswer(IDOK);
    DialogSeam::setNextSaveAnswer(std::nullopt);
    click();
    EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile, Kind::MessageBox, Kind::SaveFile }));
    EXPECT_FALSE(std::filesystem::exists(path("no-such-folder")));
    EXPECT_TRUE(IsWindowEnabled(form->Button1));
}

// After the logs were cancelled the save dialog's name box is empty, so that Enter and Enter on
// the overwrite question cannot replace last week's report with a header. A name typed there
// still gets the header; a run that read logs offers the last report again.
TEST_F(WindowRunTest, AfterACancelledLogTheSaveDialogOffersNoName)
{
    runWith(kSampleLog, path("weekly.csv"));
    ASSERT_EQ(readFile(path("weekly.csv")), test::kSampleReport);

    DialogSeam::reset();
    runWith(std::nullopt, std::nullopt);
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile }));
    EXPECT_EQ(DialogSeam::shown()[1].text, L"") << "last week's report offered";
    EXPECT_EQ(readFile(path("weekly.csv")), test::kSampleReport);

    runWith(std::nullopt, path("header.csv"));
    EXPECT_EQ(readFile(path("header.csv")), "NICK,SUM,\r\n") << "a typed name gets the header";

    DialogSeam::reset();
    runWith(kSampleLog, std::nullopt);
    EXPECT_EQ(DialogSeam::shown()[1].text, path("header.csv")) << "the last report, after a run that read logs";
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

// A week at once: three logs chosen together, two dropped on the window, three named when the
// program starts. Each run takes its logs in Explorer's order of names, chat-2 before chat-10,
// and saves the report the command line gives for the same list, which is also the report of the
// logs joined by hand into one.
TEST_F(WindowRunTest, SeveralLogsChosenDroppedOrGivenAtStart)
{
    const std::u16string days[] = {
        u"[미나] 'Rose 5개' 기증 했습니다\r\n[준호] hi", // no line end at its end
        u"'Rose 2개' 기증 했습니다\r\n[미나] 'Star 1개' 기증 했습니다\r\n", // still 준호's at first
        u"[하나] 'rose 3개' 기증 했습니다\r\n",
    };
    const std::wstring chat2 = writeLog("chat-2.txt", days[0]);
    const std::wstring chat9 = writeLog("chat-9.txt", days[1]);
    const std::wstring chat10 = writeLog("chat-10.txt", days[2]);
    const std::wstring joined = writeLog("joined.txt", days[0] + u"\r\n" + days[1] + days[2]);
    const std::wstring echo = wide("미나>>Rose 5\n준호>>Rose 2\n미나>>Star 1\n하나>>rose 3\n");
    const auto cli = [&](const std::wstring& logs, const char* report) {
        const test::CommandResult result = test::runCommand(
            "'" CLI_PATH "' " + std::filesystem::path(logs).string() + " -o '" + (dir / report).string() + "' -q",
            dir.path());
        EXPECT_EQ(result.status, 0) << result.err;
        return readFile(dir / report);
    };
    const auto quoted = [](const std::wstring& path) { return L"'" + path + L"'"; };
    const std::optional<std::string> report
        = cli(quoted(chat2) + L" " + quoted(chat9) + L" " + quoted(chat10), "cli.csv");
    ASSERT_TRUE(report);
    EXPECT_EQ(cli(quoted(joined), "by-hand.csv"), report);
    PlainFrontEnd plain(std::vector<std::filesystem::path> { chat2, chat9, chat10 }, path("plain.csv"));
    tally::runTally(plain, tally::Codepage::fromSetting("949"));
    EXPECT_EQ(readFile(path("plain.csv")), report);

    // Chosen in the dialog, in the order the user clicked them.
    DialogSeam::setNextOpenAnswer(dir.path().wstring(), { L"chat-10.txt", L"chat-2.txt", L"chat-9.txt" });
    DialogSeam::setNextSaveAnswer(path("chosen.csv"));
    click();
    EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile }));
    EXPECT_EQ(form->RichEdit2->text(), echo);
    EXPECT_EQ(readFile(path("chosen.csv")), report);

    // Dropped on the window: no open dialog, the save dialog as usual.
    DialogSeam::reset();
    SetWindowTextW(form->RichEdit2->handle(), L"");
    const std::optional<std::string> twoDays = cli(quoted(chat9) + L" " + quoted(chat10), "cli-two.csv");
    DialogSeam::setNextSaveAnswer(path("dropped.csv"));
    PostMessageW(form->handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf({ chat10, chat9 })), 0);
    pumpMessages();
    EXPECT_FALSE(form->isRunning());
    EXPECT_EQ(shownKinds(), (std::vector { Kind::SaveFile }));
    EXPECT_EQ(form->RichEdit2->text(), wide(">>Rose 2\n미나>>Star 1\n하나>>rose 3\n")) << "no name from another run";
    EXPECT_EQ(readFile(path("dropped.csv")), twoDays);

    // Named when the program starts: the run begins once the window shows.
    form.reset();
    DialogSeam::reset();
    DialogSeam::setNextSaveAnswer(path("started.csv"));
    form = std::make_unique<TForm1>(GetModuleHandleW(nullptr));
    form->runOnLogsWhenShown({ chat9, chat10, chat2 });
    form->show(SW_SHOWNORMAL);
    pumpMessages();
    EXPECT_EQ(shownKinds(), (std::vector { Kind::SaveFile }));
    EXPECT_EQ(form->RichEdit2->text(), echo);
    EXPECT_EQ(readFile(path("started.csv")), report);
}

// An error in one of several logs names the log and its line in the error box.
TEST_F(WindowRunTest, AnErrorInOneOfSeveralLogsNamesItsLogAndLine)
{
    writeLog("a.txt", u"[미나] 'Rose 5개' 기증 했습니다\r\n");
    const std::wstring bad = writeLog("b.txt", u"[하나] hi\r\n'Rose 1.5개' 기증 했습니다\r\n");
    DialogSeam::setNextOpenAnswer(dir.path().wstring(), { L"b.txt", L"a.txt" });
    DialogSeam::setNextMessageBoxAnswer(IDOK);
    click();
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::MessageBox }));
    EXPECT_EQ(DialogSeam::shown()[1].text, L"b.txt:2: ''1.5'' is not a valid integer value.");
    EXPECT_EQ(form->RichEdit2->text(), wide("미나>>Rose 5\n하나>>Rose 1.5\n"));
    EXPECT_TRUE(IsWindowEnabled(form->Button1));
    EXPECT_TRUE(IsWindowEnabled(form->RichEdit2->handle()));
}

// Closing the window during a run cancels it: no save dialog, no report, and the window closes
// once the run is over. The window's messages are handled meanwhile, with the button and the
// view disabled.
TEST_F(WindowRunTest, ClosingTheWindowDuringARunCancelsIt)
{
    const std::wstring log = writeGeneratedLog("big.txt", 200000);
    bool disabled = false;
    DialogSeam::setOnShown([&](const DialogSeam::Shown& shown) {
        if (shown.kind == Kind::OpenFile) {
            // Handled by the window's thread while the worker tallies.
            PostMessageW(form->handle(), WM_CLOSE, 0, 0);
            disabled = !IsWindowEnabled(form->Button1) && !IsWindowEnabled(form->RichEdit2->handle());
        }
    });
    DialogSeam::setNextOpenAnswer(log);
    click();
    pumpMessages();
    EXPECT_TRUE(disabled);
    EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile })) << "no save dialog";
    EXPECT_EQ(form->handle(), nullptr) << "the window closed";
}
