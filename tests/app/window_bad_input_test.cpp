// Bad logs and report paths in the window: each shows the error box with its exact message (a bad
// report before the save dialog comes again), leaves the disk as it was, and the next run works as
// if nothing had happened.

#include "window_fixture.h"

#include "app/qt/log_view.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <optional>

namespace {

using Kind = DialogSeam::Kind;

// Every path under a folder, with the contents of its files.
std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        entries[path] = it.fileInfo().isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : "(not a file)";
    }
    return entries;
}

} // namespace

TEST_F(WindowTest, EachBadInputEndsInTheErrorBoxAndTheWindowGoesOn)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("log.txt");
    const QString folder = dir.filePath("folder");
    const QString missing = dir.filePath("no/report.csv");
    const QString report = dir.filePath("report.csv");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const QString fullDevice = dir.filePath("full.csv");
    ASSERT_TRUE(QFile::link("/dev/full", fullDevice));
    // [미나] 'Rose 5개' 기증 했습니다, in code page 949.
    const QByteArray donation
        = "[\xB9\xCC\xB3\xAA] 'Rose 5\xB0\xB3' \xB1\xE2\xC1\xF5 \xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9\r\n";

    const struct {
        const char* label;
        QString logAnswer;
        std::optional<QString> reportAnswer; // nullopt: the run ends before the save dialog
        std::function<void()> between; // what happens after the dialog has answered
        QString message;
    } cases[] = {
        // The open dialog only offers files that exist, but the file can go before it is opened.
        { "log vanishes after the dialog", log, std::nullopt, [&] { QFile::remove(log); },
            "Cannot open file \"" + log + "\". No such file or directory." },
        { "log is a folder", folder, std::nullopt, [] {}, "Cannot open file \"" + folder + "\". Is a directory." },
        { "report in a missing folder", log, missing, [] {},
            "Cannot create file \"" + missing + "\". No such file or directory." },
        { "report is a folder", log, folder, [] {}, "Cannot create file \"" + folder + "\". Is a directory." },
        // Named with an extension, as the save dialog would add ".csv" to "/dev/full".
        { "report is a full device", log, fullDevice, [] {}, "Stream write error. No space left on device." },
        // Replacing it would lose the only copy of the log, whatever the dialog asked.
        { "report is the log itself", log, dir.filePath("folder/../log.txt"), [] {},
            "Cannot write the report over its own log \"" + log + "\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DialogSeam::reset();
        form->RichEdit2->clear();
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(donation);
        file.close();
        c.between();
        const auto before = snapshot(dir.path());

        DialogSeam::setNextOpenAnswer(c.logAnswer);
        DialogSeam::setNextMessageBoxAnswer(QMessageBox::Ok);
        if (c.reportAnswer) {
            // A failed save is offered again; cancelled here, it ends the run.
            DialogSeam::setNextSaveAnswer(*c.reportAnswer);
            DialogSeam::setNextSaveAnswer(std::nullopt);
        }
        QTest::mouseClick(form->Button1, Qt::LeftButton);

        const std::vector<DialogSeam::Shown> shown = DialogSeam::shown();
        ASSERT_EQ(shown.size(), c.reportAnswer ? 4u : 2u);
        EXPECT_EQ(shown[1 + (c.reportAnswer ? 1 : 0)].kind, Kind::MessageBox);
        EXPECT_EQ(shown[1 + (c.reportAnswer ? 1 : 0)].text, c.message);
        EXPECT_EQ(form->RichEdit2->toPlainText(), c.reportAnswer ? QString("미나>>Rose 5\n") : QString());
        EXPECT_EQ(snapshot(dir.path()), before);

        // Still usable: the next run goes through and saves its report.
        QFile::remove(report);
        QFile again(log);
        ASSERT_TRUE(again.open(QIODevice::WriteOnly));
        again.write(donation);
        again.close();
        DialogSeam::setNextOpenAnswer(log);
        DialogSeam::setNextSaveAnswer(report);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QFile saved(report);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), QByteArray("NICK,Rose,SUM,\r\n\xB9\xCC\xB3\xAA,5,5,\r\n"));
        QFile::remove(report);
    }
}
