#include "window_fixture.h"

#include "sample_log.h"

#include "app/error_box.h"
#include "app/log_view.h"

#include "tally/codepage.h"
#include "tally/error.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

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

    QTemporaryDir dir;
};

} // namespace

TEST_F(WindowRunTest, EchoesTheDonationsAndSavesTheReportEachRunAfresh)
{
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
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open->nameFilters(), QStringList { "파일(*.txt) (*.txt *.htm *.html)" });
    EXPECT_TRUE(open->testOption(QFileDialog::HideNameFilterDetails)) << "listed as 파일(*.txt) alone";
    EXPECT_EQ(open->directory().absolutePath(), QDir::currentPath()) << "no folder carried over";

    const QFileDialog* save = form->SaveDialog;
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->nameFilters(), QStringList { "CSV(*.csv) (*.csv)" });
    EXPECT_TRUE(save->testOption(QFileDialog::HideNameFilterDetails)) << "listed as CSV(*.csv) alone";
    EXPECT_TRUE(save->defaultSuffix().isEmpty()) << "the name is used as typed";
    EXPECT_FALSE(save->testOption(QFileDialog::DontConfirmOverwrite)) << "it asks before replacing a file";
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
    EXPECT_EQ(DialogSeam::shown()[1].text, "''abc'' is not a valid integer value.");
    EXPECT_EQ(DialogSeam::shown()[1].title, "window_tests");

    runWith(kSampleLog, path("report.csv"));
    EXPECT_EQ(form->RichEdit2->toPlainText(), echoSoFar + kSampleEcho);
    EXPECT_EQ(readFile(path("report.csv")), kSampleReport);
}

TEST_F(WindowRunTest, AFullViewEndsTheRunBeforeTheReport)
{
    const QString filled(LogView::kCapacity - 20, u'x'); // room for one echo line, not two
    form->RichEdit2->setPlainText(filled);
    DialogSeam::setNextOpenAnswer(kSampleLog);
    DialogSeam::setNextMessageBoxAnswer(QMessageBox::Ok);
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    EXPECT_EQ(form->RichEdit2->toPlainText(), filled + "\n미나>>Rose 1,200");
    ASSERT_EQ(shownKinds(), (std::vector { Kind::OpenFile, Kind::MessageBox })) << "no save dialog";
    EXPECT_EQ(DialogSeam::shown()[1].text, "RichEdit line insertion error.");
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
