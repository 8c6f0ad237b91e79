#include "window_fixture.h"

#include "generated_log.h"
#include "sample_log.h"

#include "app/qt/error_box.h"
#include "app/qt/log_view.h"

#include "tally/codepage.h"
#include "tally/error.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <new>
#include <optional>

namespace {

const QString kSampleLog = QStringLiteral(EXAMPLES_DIR "/sample-log.txt");

const QString kSampleEcho = QString::fromUtf8(test::kSampleEcho);
const QByteArray kSampleReport = test::kSampleReport;

using Kind = DialogSeam::Kind;

std::vector<Kind> shownKinds()
{
    std::vector<Kind> kinds;
    for (const DialogSeam::Shown& shown : DialogSeam::shown()) {
        kinds.push_back(shown.kind);
    }
    return kinds;
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

class WindowRunTest : public WindowTest {
protected:
    void runWith(std::optional<QString> log, std::optional<QString> report)
    {
        DialogSeam::setNextOpenAnswer(std::move(log));
        DialogSeam::setNextSaveAnswer(std::move(report));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QString writeCp949Log(const QString& name, std::u16string_view text) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(tally::Codepage::fromSetting("949").encode(text)));
        return file.fileName();
    }

    // A log of so many donations, under a few names and items, each after a line of chat.
    QString writeGeneratedLog(const QString& name, int donations) const
    {
        return writeCp949Log(name, test::generatedDonationLog(donations));
    }

    // The command line's run of the same log: its echo lines, and its report in the file named.
    QString runCli(const QString& log, const QString& report) const { return runCli(QStringList { log }, report); }

    QString runCli(const QStringList& logs, const QString& report) const
    {
        QProcess cli;
        cli.start(QStringLiteral(CLI_PATH), logs + QStringList { "-o", report });
        EXPECT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        return QString::fromUtf8(cli.readAllStandardOutput());
    }

    // The view after a run holds the newest echo lines, as many whole ones as fit, and then
    // everything that came before them has given way.
    void expectNewestEchoLines(const QString& echo) const
    {
        const QString view = form->RichEdit2->toPlainText();
        ASSERT_LE(view.size(), LogView::kCapacity);
        ASSERT_TRUE(echo.endsWith(view)) << "the view ends with the newest echo lines";
        const qsizetype cut = echo.size() - view.size();
        ASSERT_GT(cut, 0);
        EXPECT_EQ(echo[cut - 1], QChar(u'\n')) << "whole lines";
        const qsizetype olderLine = echo.lastIndexOf(QChar(u'\n'), cut - 2) + 1;
        EXPECT_GT(view.size() + (cut - olderLine), LogView::kCapacity) << "the next older line would not fit";
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(WindowRunTest, EchoesTheDonationsAndSavesTheReportEachRunAfresh)
{
    // The run's echo lines are in the view before the save dialog opens over it.
    std::vector<QString> viewBehindSave;
    DialogSeam::setOnShown([&](const DialogSeam::Shown& shown) {
        if (shown.kind == Kind::SaveFile) {
            viewBehindSave.push_back(form->RichEdit2->toPlainText());
        }
    });
    runWith(kSampleLog, path("report.csv"));
    EXPECT_EQ(form->RichEdit2->toPlainText(), kSampleEcho);
    EXPECT_EQ(readFile(path("report.csv")), kSampleReport);

    // The second run adds its echo lines below the first run's; its report is its own tally.
    const QPointer<QFileDialog> firstOpenDialog = form->OpenDialog1;
    runWith(kSampleLog, path("again.csv"));
    EXPECT_EQ(form->RichEdit2->toPlainText(), kSampleEcho + kSampleEcho);
    EXPECT_EQ(readFile(path("again.csv")), kSampleReport);

    EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile, Kind::OpenFile, Kind::SaveFile }));
    EXPECT_TRUE(firstOpenDialog.isNull()) << "each run opens a new dialog";
    EXPECT_EQ(DialogSeam::shown()[2].text, DialogSeam::shown()[0].text) << "no earlier choice carries over";
    EXPECT_EQ(DialogSeam::shown()[3].text, path("report.csv")) << "the last report path is offered again";
    EXPECT_EQ(viewBehindSave, (std::vector { kSampleEcho, kSampleEcho + kSampleEcho }));
}

TEST_F(WindowRunTest, DialogsAreSetUpAsTheUserSeesThem)
{
    // A file dialog confirmed elsewhere leaves its folder behind for the next new one.
    QFileDialog elsewhere;
    elsewhere.selectFile(kSampleLog);
    QMetaObject::invokeMethod(&elsewhere, "accept");
    ASSERT_NE(QDir(EXAMPLES_DIR), QDir::current());

    runWith(std::nullopt, std::nullopt);

    const QFileDialog* open = form->OpenDialog1;
    EXPECT_EQ(open->objectName(), "OpenDialog1");
    EXPECT_EQ(open->windowTitle(), "가지고오기");
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFiles) << "several logs may be chosen at once";
    EXPECT_EQ(open->nameFilters(), QStringList { "파일(*.txt) (*.txt *.htm *.html)" });
    EXPECT_TRUE(open->testOption(QFileDialog::HideNameFilterDetails)) << "listed as 파일(*.txt) alone";
    EXPECT_EQ(open->directory().absolutePath(), QDir::currentPath()) << "no folder carried over";

    const QFileDialog* save = form->SaveDialog;
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->nameFilters(), (QStringList { "CSV(*.csv) (*.csv)", "Excel 통합 문서(*.xlsx) (*.xlsx)" }));
    EXPECT_EQ(save->selectedNameFilter(), "CSV(*.csv)") << "CSV chosen, listed without its details";
    EXPECT_TRUE(save->testOption(QFileDialog::HideNameFilterDetails)) << "listed as CSV(*.csv) alone";
    EXPECT_EQ(save->defaultSuffix(), "csv") << "a name typed without an extension gets .csv";
    EXPECT_FALSE(save->testOption(QFileDialog::DontConfirmOverwrite)) << "it asks before replacing a file";
}

TEST_F(WindowRunTest, ANameTypedWithoutAnExtensionIsSavedAsCsv)
{
    // The seam completes a typed name from the dialog's own default suffix, as the dialog does.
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
        EXPECT_EQ(readFile(path(row.saved)), kSampleReport);
    }
    EXPECT_FALSE(QFile::exists(path("report"))) << "no file without an extension";
    EXPECT_FALSE(QFile::exists(path("report.txt.csv")));
}

TEST_F(WindowRunTest, TheChosenTypeNamesABareNameAndXlsxIsAWorkbookWhicheverTypeIsChosen)
{
    struct Row {
        const char* typed;
        int type; // 0 CSV, 1 workbook
        const char* saved;
        bool workbook;
    };
    const Row rows[] = {
        { "week", 1, "week.xlsx", true },
        { "month", 0, "month.csv", false },
        { "year.XLSX", 0, "year.XLSX", true },
        { "day.csv", 1, "day.csv", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        DialogSeam::setNextSaveType(row.type);
        runWith(kSampleLog, path(row.typed));
        const std::optional<QByteArray> saved = readFile(path(row.saved));
        ASSERT_TRUE(saved);
        if (row.workbook) {
            EXPECT_TRUE(saved->startsWith("PK")) << "a workbook is a zip";
            // The window lists no donation while it reads; the logs are read again for the detail.
            QProcess reader;
            reader.start(QStringLiteral("/usr/bin/python3"),
                { QStringLiteral(SOURCE_DIR "/tests/workbook/read_workbook.py"), path(row.saved) });
            ASSERT_TRUE(reader.waitForFinished(60000));
            const QString read = QString::fromUtf8(reader.readAllStandardOutput());
            EXPECT_TRUE(read.contains("s:'sample-log.txt' n:9 s:'MINA_K' s:'Potion' n:26")) << read.toStdString();
            EXPECT_TRUE(read.contains("detail equals the table")) << read.toStdString();
        } else {
            EXPECT_EQ(saved, kSampleReport);
        }
    }
}

TEST_F(WindowRunTest, MemoryRunningOutDuringARunSaysSoInTheErrorBox)
{
    DialogSeam::setOnShown([](const DialogSeam::Shown& shown) {
        if (shown.kind == Kind::OpenFile) {
            throw std::bad_alloc(); // as a run that ran out of memory would throw it
        }
    });
    DialogSeam::setNextOpenAnswer(kSampleLog);
    DialogSeam::setNextMessageBoxAnswer(QMessageBox::Ok);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::MessageBox })) << "no save dialog";
    EXPECT_EQ(DialogSeam::shown()[1].text, "Out of memory.");
    EXPECT_TRUE(form->Button1->isEnabled()) << "the window goes on";
}

TEST_F(WindowRunTest, CancelOnEitherDialog)
{
    struct Row {
        const char* name;
        bool openLog;
        bool saveReport;
        std::optional<QByteArray> report;
        QString echo;
    };
    const Row rows[] = {
        { "cancel_open_then_save", false, true, QByteArray("NICK,SUM,\r\n"), "" },
        { "open_then_cancel_save", true, false, std::nullopt, kSampleEcho },
        { "cancel_both", false, false, std::nullopt, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DialogSeam::reset();
        form->RichEdit2->clear();
        QFile::remove(path("report.csv"));

        runWith(row.openLog ? std::optional(kSampleLog) : std::nullopt,
            row.saveReport ? std::optional(path("report.csv")) : std::nullopt);
        EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile }));
        EXPECT_EQ(readFile(path("report.csv")), row.report);
        EXPECT_EQ(form->RichEdit2->toPlainText(), row.echo);
    }
}

TEST_F(WindowRunTest, ABadAmountEndsTheRunInTheErrorBoxAndTheWindowGoesOn)
{
    const QString log = writeCp949Log("bad.txt",
        u"[미나] 'Rose 3개' 기증 했습니다\r\n"
        u"[하나] 'Rose abc개' 기증 했습니다\r\n"
        u"[준호] 'Rose 4개' 기증 했습니다\r\n");
    DialogSeam::setNextMessageBoxAnswer(QMessageBox::Ok);
    DialogSeam::setNextOpenAnswer(log);
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    const QString echoSoFar = "미나>>Rose 3\n하나>>Rose abc\n";
    EXPECT_EQ(form->RichEdit2->toPlainText(), echoSoFar);
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::MessageBox })) << "no save dialog";
    EXPECT_EQ(DialogSeam::shown()[1].text, "bad.txt:2: ''abc'' is not a valid integer value.")
        << "the log and the line to fix, as the command line names them";
    EXPECT_EQ(DialogSeam::shown()[1].title, "window_tests");

    runWith(kSampleLog, path("report.csv"));
    EXPECT_EQ(form->RichEdit2->toPlainText(), echoSoFar + kSampleEcho);
    EXPECT_EQ(readFile(path("report.csv")), kSampleReport);
}

TEST_F(WindowRunTest, AFullViewGivesWayAndTheRunGoesOnToItsReport)
{
    // Room for one echo line, not two: the oldest text gives way, and the report is saved.
    const QString filled = QString(LogView::kCapacity - 40, u'x') + "\n" + QString(19, u'y') + "\n";
    form->RichEdit2->setPlainText(filled);
    runWith(kSampleLog, path("report.csv"));

    EXPECT_EQ(form->RichEdit2->toPlainText(), QString(19, u'y') + "\n" + kSampleEcho);
    EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile })) << "no error box";
    EXPECT_EQ(readFile(path("report.csv")), kSampleReport);
}

TEST_F(WindowRunTest, ALogOfFiftyThousandDonationsGivesTheCommandLinesReport)
{
    const QString log = writeGeneratedLog("long.txt", 50000);
    runWith(log, path("window.csv"));
    const QString echo = runCli(log, path("cli.csv"));

    EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile })) << "no error box";
    EXPECT_EQ(echo.count(QChar(u'\n')), 50000);
    const std::optional<QByteArray> report = readFile(path("window.csv"));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report, readFile(path("cli.csv")));
    expectNewestEchoLines(echo);
}

TEST_F(WindowRunTest, TheFifthRunInARowGivesTheCommandLinesReport)
{
    const QString log = writeGeneratedLog("log.txt", 2000);
    const QString echo = runCli(log, path("cli.csv"));
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        DialogSeam::reset();
        QFile::remove(path("window.csv"));
        runWith(log, path("window.csv"));
        EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile })) << "no error box";
        EXPECT_EQ(readFile(path("window.csv")), readFile(path("cli.csv")));
    }
    expectNewestEchoLines(echo.repeated(5));
}

TEST_F(WindowRunTest, ABadCodePageSettingIsShownBeforeAnyDialog)
{
    const QByteArray kept = qgetenv("DONATION_TALLY_CODEPAGE");
    qputenv("DONATION_TALLY_CODEPAGE", "no-such-code-page");
    QString expected;
    try {
        tally::Codepage::system();
    } catch (const tally::Error& error) {
        expected = errorBoxText(QString::fromStdU16String(error.message()));
    }
    DialogSeam::setNextMessageBoxAnswer(QMessageBox::Ok);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    qputenv("DONATION_TALLY_CODEPAGE", kept);

    ASSERT_FALSE(expected.isEmpty()) << "the setting was taken";
    ASSERT_EQ(shownKinds(), (std::vector { Kind::MessageBox }));
    EXPECT_EQ(DialogSeam::shown()[0].text, expected);
}

// A week at once: three logs chosen together, two dropped on the window, two named when the
// program starts. Each run takes its logs in the order of their names, chat-2 before chat-10, and
// saves the report the command line gives for the same list, which is also the report of the
// logs joined by hand into one.
TEST_F(WindowRunTest, SeveralLogsChosenDroppedOrGivenAtStart)
{
    const std::u16string days[] = {
        u"[미나] 'Rose 5개' 기증 했습니다\r\n[준호] hi", // no line end at its end
        u"'Rose 2개' 기증 했습니다\r\n[미나] 'Star 1개' 기증 했습니다\r\n", // still 준호's at first
        u"[하나] 'rose 3개' 기증 했습니다\r\n",
    };
    const QString chat2 = writeCp949Log("chat-2.txt", days[0]);
    const QString chat9 = writeCp949Log("chat-9.txt", days[1]);
    const QString chat10 = writeCp949Log("chat-10.txt", days[2]);
    const QString joined = writeCp949Log("joined.txt", days[0] + u"\r\n" + days[1] + days[2]);
    const QString echo = "미나>>Rose 5\n준호>>Rose 2\n미나>>Star 1\n하나>>rose 3\n";
    EXPECT_EQ(runCli({ chat2, chat9, chat10 }, path("cli.csv")), echo);
    EXPECT_EQ(runCli(joined, path("by-hand.csv")), echo);
    const std::optional<QByteArray> report = readFile(path("cli.csv"));
    ASSERT_TRUE(report);
    EXPECT_EQ(readFile(path("by-hand.csv")), report);

    // Chosen in the dialog, in the order the user clicked them.
    DialogSeam::setNextOpenAnswer(QStringList { chat10, chat2, chat9 });
    DialogSeam::setNextSaveAnswer(path("chosen.csv"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile }));
    EXPECT_EQ(form->RichEdit2->toPlainText(), echo);
    EXPECT_EQ(readFile(path("chosen.csv")), report);

    // Dropped on the window: no open dialog, the save dialog as usual.
    DialogSeam::reset();
    form->RichEdit2->clear();
    runCli(QStringList { chat9, chat10 }, path("cli-two.csv"));
    DialogSeam::setNextSaveAnswer(path("dropped.csv"));
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(chat10), QUrl::fromLocalFile(chat9) });
    QDragEnterEvent enter(QPoint(100, 200), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 200), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    QTRY_VERIFY(QFile::exists(path("dropped.csv")));
    QTRY_VERIFY(!form->isRunning());
    EXPECT_EQ(shownKinds(), (std::vector { Kind::SaveFile }));
    EXPECT_EQ(form->RichEdit2->toPlainText(), QString(">>Rose 2\n미나>>Star 1\n하나>>rose 3\n"))
        << "no name carried in from another run";
    EXPECT_EQ(readFile(path("dropped.csv")), readFile(path("cli-two.csv")));

    // Named when the program starts: the run begins once the window shows.
    form.reset();
    DialogSeam::reset();
    DialogSeam::setNextSaveAnswer(path("started.csv"));
    form = std::make_unique<TForm1>();
    form->runOnLogsWhenShown({ chat9, chat10, chat2 });
    form->show();
    QTRY_VERIFY(QFile::exists(path("started.csv")));
    QTRY_VERIFY(!form->isRunning());
    EXPECT_EQ(shownKinds(), (std::vector { Kind::SaveFile }));
    EXPECT_EQ(form->RichEdit2->toPlainText(), echo);
    EXPECT_EQ(readFile(path("started.csv")), report);
}

// An error in one of several logs names that log and its line there; the run ends before the
// save dialog as with one log.
TEST_F(WindowRunTest, AnErrorInOneOfSeveralLogsNamesItsLogAndLine)
{
    const QString good = writeCp949Log("a.txt", u"[미나] 'Rose 5개' 기증 했습니다\r\n");
    const QString bad = writeCp949Log("b.txt", u"[하나] hi\r\n'Rose 1.5개' 기증 했습니다\r\n");
    DialogSeam::setNextOpenAnswer(QStringList { bad, good });
    DialogSeam::setNextMessageBoxAnswer(QMessageBox::Ok);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::MessageBox }));
    EXPECT_EQ(DialogSeam::shown()[1].text, "b.txt:2: ''1.5'' is not a valid integer value.");
    EXPECT_EQ(form->RichEdit2->toPlainText(), "미나>>Rose 5\n하나>>Rose 1.5\n");
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_TRUE(form->RichEdit2->isEnabled());
}

// After the logs were cancelled the save dialog's name box is empty, so that Enter and Enter on
// the overwrite question cannot replace last week's report with a header. A name typed there
// still gets the header; a run that read logs offers the last report again.
TEST_F(WindowRunTest, AfterACancelledLogTheSaveDialogOffersNoName)
{
    runWith(kSampleLog, path("weekly.csv"));
    ASSERT_EQ(readFile(path("weekly.csv")), kSampleReport);

    DialogSeam::reset();
    runWith(std::nullopt, std::nullopt);
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile }));
    EXPECT_NE(QFileInfo(DialogSeam::shown()[1].text).fileName(), "weekly.csv") << "last week's report offered";
    EXPECT_TRUE(form->SaveDialog->selectedFiles().value(0).isEmpty()
        || QFileInfo(form->SaveDialog->selectedFiles().value(0)).isDir());
    EXPECT_EQ(readFile(path("weekly.csv")), kSampleReport);

    runWith(std::nullopt, path("header.csv"));
    EXPECT_EQ(readFile(path("header.csv")), QByteArray("NICK,SUM,\r\n")) << "a typed name gets the header";

    DialogSeam::reset();
    runWith(kSampleLog, std::nullopt);
    EXPECT_EQ(DialogSeam::shown()[1].text, path("header.csv")) << "the last report, after a run that read logs";
}

// A save that fails shows its error, then the save dialog again on the same name, with the tally
// kept: a refused report over its own log, a folder that cannot be written, a full disk.
TEST_F(WindowRunTest, ASaveThatFailsIsOfferedAgainUntilItIsSavedOrCancelled)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    ASSERT_TRUE(QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString log = writeCp949Log("mon.txt", u"[미나] 'Rose 5개' 기증 했습니다\r\n");
    ASSERT_TRUE(QFile::link("/dev/full", path("full.csv")));
    const QString readOnlyTarget = path("ro/weekly.csv");
    const bool rootIgnoresModes = QFile(readOnlyTarget).open(QIODevice::WriteOnly) && QFile::remove(readOnlyTarget);

    DialogSeam::setNextOpenAnswer(log);
    DialogSeam::setNextSaveAnswer(path("./mon.txt"));
    DialogSeam::setNextMessageBoxAnswer(QMessageBox::Ok);
    DialogSeam::setNextSaveAnswer(path("full.csv"));
    DialogSeam::setNextMessageBoxAnswer(QMessageBox::Ok);
    if (!rootIgnoresModes) {
        DialogSeam::setNextSaveAnswer(readOnlyTarget);
        DialogSeam::setNextMessageBoxAnswer(QMessageBox::Ok);
    }
    DialogSeam::setNextSaveAnswer(path("weekly.csv"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    const std::vector<DialogSeam::Shown> shown = DialogSeam::shown();
    ASSERT_EQ(shown.size(), rootIgnoresModes ? 6u : 8u);
    EXPECT_EQ(shown[2].kind, Kind::MessageBox);
    EXPECT_EQ(shown[2].text, "Cannot write the report over its own log \"" + log + "\"");
    EXPECT_EQ(shown[3].kind, Kind::SaveFile);
    EXPECT_EQ(shown[3].text, log) << "offered again on the same name";
    EXPECT_EQ(shown[4].text, "Stream write error. No space left on device.");
    EXPECT_EQ(shown[5].text, path("full.csv"));
    if (!rootIgnoresModes) {
        EXPECT_EQ(shown[6].text, "Cannot create file \"" + readOnlyTarget + "\". Permission denied.");
        EXPECT_EQ(shown[7].text, readOnlyTarget);
    }
    EXPECT_EQ(readFile(path("weekly.csv")), QByteArray("NICK,Rose,SUM,\r\n\xB9\xCC\xB3\xAA,5,5,\r\n"));
    EXPECT_EQ(readFile(log),
        QByteArray("[\xB9\xCC\xB3\xAA] 'Rose 5\xB0\xB3' \xB1\xE2\xC1\xF5 \xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9\r\n"))
        << "the log is as it was";
    EXPECT_EQ(QDir(path("ro")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList {});
    EXPECT_EQ(form->RichEdit2->toPlainText(), "미나>>Rose 5\n") << "read once";

    // Cancelling the save offered again ends the run with nothing written.
    DialogSeam::reset();
    DialogSeam::setNextOpenAnswer(log);
    DialogSeam::setNextSaveAnswer(path("full.csv"));
    DialogSeam::setNextMessageBoxAnswer(QMessageBox::Ok);
    DialogSeam::setNextSaveAnswer(std::nullopt);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::SaveFile, Kind::MessageBox, Kind::SaveFile }));
    EXPECT_TRUE(form->Button1->isEnabled());
    QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// While the run tallies, the window goes on handling its events (it repaints, it can be moved)
// with the button and the view disabled and the wait cursor up. Closing it then cancels the run:
// no save dialog, no report, and the window closes once the run is over.
TEST_F(WindowRunTest, TheWindowAnswersDuringARunAndClosingItCancelsTheRun)
{
    const QString log = writeGeneratedLog("big.txt", 200000);
    bool sawWaitCursor = false;
    bool disabled = false;
    DialogSeam::setOnShown([&](const DialogSeam::Shown& shown) {
        if (shown.kind != Kind::OpenFile) {
            return;
        }
        // Handled by the window's thread while the worker tallies.
        QTimer::singleShot(0, form.get(), [&] {
            sawWaitCursor = QApplication::overrideCursor() != nullptr
                && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            disabled = !form->Button1->isEnabled() && !form->RichEdit2->isEnabled();
            form->close();
        });
    });
    DialogSeam::setNextOpenAnswer(log);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_TRUE(sawWaitCursor);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(shownKinds(), (std::vector { Kind::OpenFile })) << "no save dialog";
    QTRY_VERIFY(!form->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form->Button1->isEnabled());
}
