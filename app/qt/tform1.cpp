#include "app/qt/tform1.h"

#include "app/qt/dialog_seam.h"
#include "app/qt/error_box.h"
#include "app/qt/log_view.h"
#include "app/qt/panel.h"

#include "app/window_rules.h"

#include "tally/codepage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

constexpr int kPanelHeight = 31;

// The window font. Tahoma is seldom found off Windows; the fallback has the Hangul glyphs the
// button caption and the echo lines need.
QFont windowFont()
{
    QFont font;
    font.setFamilies({ QStringLiteral("Tahoma"), QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic") });
    font.setPixelSize(11);
    return font;
}

std::filesystem::path toPath(const QString& path) { return QFileInfo(path).filesystemAbsoluteFilePath(); }

// The local files of a drop, or none when anything else is among them.
QStringList droppedFiles(const QMimeData* data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        paths.push_back(url.toLocalFile());
    }
    return paths;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , m_controller(*this)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setFont(windowFont());

    RichEdit2 = new LogView(this);
    RichEdit2->setObjectName(QStringLiteral("RichEdit2"));
    RichEdit2->setFont(windowFont());

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

    // Made anew for each save (chooseReportFile()), with the name it is to offer.
    SaveDialog = new QFileDialog(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));

    Panel1 = new Panel(QStringLiteral("Panel1"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFocusPolicy(Qt::NoFocus);

    Button1 = new QPushButton(QStringLiteral("파일선택(*.txt)"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Placed by hand, not by a layout: it keeps this place and size whatever the window does.
    Button1->setGeometry(3, 3, 169, 25);
    // Enter on the focused button starts a run as Space does; the window has no default button.
    Button1->setAutoDefault(true);
    connect(
        Button1, &QPushButton::clicked, this, [this] { runShowingErrors(this, [this] { Button1Click(Button1); }); });

    // Logs dropped on the window start a run on them.
    setAcceptDrops(true);
    // Not the view's own: files dropped on it go to the window rather than into the text.
    RichEdit2->setAcceptDrops(false);
    RichEdit2->viewport()->setAcceptDrops(false);

    setTabOrder(RichEdit2, Button1);
    RichEdit2->setFocus();
    resize(288, 334); // the client area; the frame comes on top
}

TForm1::~TForm1() = default;

void TForm1::Button1Click(QObject* /*Sender*/) { run(std::nullopt); }

void TForm1::runOnLogs(const QStringList& paths)
{
    QStringList logs = paths;
    sortByName(logs);
    runShowingErrors(this, [this, &logs] { run(logs); });
}

void TForm1::runOnLogsWhenShown(const QStringList& paths)
{
    m_logsWhenShown = paths;
    if (isVisible() && !m_logsWhenShown.isEmpty()) {
        QTimer::singleShot(0, this, [this] { runOnLogs(std::exchange(m_logsWhenShown, {})); });
    }
}

void TForm1::sortByName(QStringList& paths)
{
    std::stable_sort(paths.begin(), paths.end(), [](const QString& left, const QString& right) {
        return window_rules::namesInNaturalOrder(left.toStdU16String(), right.toStdU16String());
    });
}

void TForm1::run(std::optional<QStringList> given)
{
    if (m_controller.isRunning()) {
        return;
    }
    // Read at every run, so a bad setting is reported like any other error of the run.
    const tally::Codepage codepage = tally::Codepage::system();
    std::optional<std::vector<std::filesystem::path>> logs;
    if (given) {
        logs.emplace();
        for (const QString& path : *given) {
            logs->push_back(toPath(path));
        }
    }
    if (m_controller.run(std::move(logs), codepage) == window_rules::RunController::Outcome::Cancelled) {
        // Closed during the run: the window now closes, with nothing saved.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TForm1::showBusy(bool busy)
{
    // The run's echo lines go into the view together when it ends, by success or by error.
    if (busy) {
        m_focusBeforeRun = QApplication::focusWidget();
        RichEdit2->beginAppending();
    } else {
        RichEdit2->endAppending();
    }
    Button1->setEnabled(!busy);
    RichEdit2->setEnabled(!busy);
    if (!busy && m_focusBeforeRun != nullptr) {
        m_focusBeforeRun->setFocus();
    }
}

void TForm1::showReading(bool reading) { setWaitCursor(reading); }

void TForm1::appendEchoLine(std::u16string_view line)
{
    RichEdit2->appendLine(QString::fromStdU16String(std::u16string(line)));
}

void TForm1::callOnWindow(const std::function<void()>& work)
{
    QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

void TForm1::postEchoReady()
{
    QMetaObject::invokeMethod(
        this, [this] { m_controller.handOver(); }, Qt::QueuedConnection);
}

void TForm1::postRunEnded()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_runEnded = true;
            if (m_runLoop != nullptr) {
                m_runLoop->quit();
            }
        },
        Qt::QueuedConnection);
}

void TForm1::waitForRunEnd()
{
    m_runEnded = false;
    QEventLoop loop;
    m_runLoop = &loop;
    while (!m_runEnded) {
        loop.exec();
    }
    m_runLoop = nullptr;
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Placed by hand rather than by a layout: a layout would give the window a minimum size,
    // and the window may be made as small as the user likes.
    Panel1->setGeometry(0, 0, width(), kPanelHeight);
    RichEdit2->setGeometry(0, kPanelHeight, width(), std::max(0, height() - kPanelHeight));
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_placed) {
        return;
    }
    m_placed = true;
    // Logs named when the program started are tallied once the window is there to show them.
    if (!m_logsWhenShown.isEmpty()) {
        QTimer::singleShot(0, this, [this] { runOnLogs(std::exchange(m_logsWhenShown, {})); });
    }
    // Centred once, on the screen's work area, the first time the window shows.
    if (const QScreen* display = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(display->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A run under way is cancelled within a block of its log (or at its next echo line); it saves
    // nothing, and the window closes when it is over.
    if (m_controller.isRunning()) {
        m_controller.cancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_controller.isRunning() && !droppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedFiles(event->mimeData());
    if (m_controller.isRunning() || paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // After the drop has ended, so that the program the files came from is not kept waiting.
    QTimer::singleShot(0, this, [this, paths] { runOnLogs(paths); });
}

void TForm1::setWaitCursor(bool on)
{
    if (on != m_waitCursor) {
        m_waitCursor = on;
        if (on) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    }
}

std::optional<std::vector<std::filesystem::path>> TForm1::chooseLogFiles()
{
    // A new dialog every run, so nothing of an earlier choice (folder, name) carries over.
    // Given a folder, as a new dialog without one would open where the last dialog was confirmed.
    delete OpenDialog1;
    OpenDialog1 = new QFileDialog(this, QString(), QDir::currentPath());
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setWindowTitle(QStringLiteral("가지고오기"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // Several logs may be chosen at once: a week of daily logs gives one report.
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    // One entry: the list shows its description only, and its patterns select the files.
    OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);
    OpenDialog1->setNameFilter(QStringLiteral("파일(*.txt) (*.txt *.htm *.html)"));

    std::optional<QStringList> chosen = DialogSeam::execForFiles(*OpenDialog1);
    if (!chosen || chosen->isEmpty()) {
        return std::nullopt;
    }
    sortByName(*chosen);
    std::vector<std::filesystem::path> logs;
    for (const QString& path : *chosen) {
        logs.push_back(toPath(path));
    }
    return logs;
}

std::optional<std::filesystem::path> TForm1::chooseReportFile(const std::filesystem::path& offered)
{
    // A new dialog every time, holding the name offered and no other: a dialog kept from the last
    // run would still show that run's name where an empty box is wanted.
    delete SaveDialog;
    SaveDialog = new QFileDialog(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    SaveDialog->setOption(QFileDialog::HideNameFilterDetails);
    // CSV first and chosen; a workbook is the second type. The core saves a name ending in ".xlsx"
    // as a workbook whichever type is chosen, and any other as CSV.
    const QString csv = QStringLiteral("CSV(*.csv) (*.csv)");
    SaveDialog->setNameFilters({ csv, QStringLiteral("Excel 통합 문서(*.xlsx) (*.xlsx)") });
    SaveDialog->selectNameFilter(csv);
    // A name typed without an extension gets the chosen type's: a file called "report" would be
    // hidden by the dialog's own filter and not opened by a double-click. A typed extension is kept.
    SaveDialog->setDefaultSuffix(QStringLiteral("csv"));
    // The type comes as listed, "Excel 통합 문서(*.xlsx)", or whole, as a native dialog gives it.
    connect(SaveDialog, &QFileDialog::filterSelected, SaveDialog, [dialog = SaveDialog](const QString& type) {
        dialog->setDefaultSuffix(type.contains(u"(*.xlsx)") ? QStringLiteral("xlsx") : QStringLiteral("csv"));
    });
    if (!offered.empty()) {
        SaveDialog->selectFile(QString::fromStdU16String(offered.u16string()));
    }
    RichEdit2->endAppending(); // the whole log's echo shows behind the dialog
    // The dialog asks before it replaces an existing file (Qt's default): a name typed by
    // mistake, even the log's own, would otherwise be lost without a word.
    const std::optional<QString> chosen = DialogSeam::exec(*SaveDialog);
    if (!chosen) {
        return std::nullopt;
    }
    return toPath(*chosen);
}

void TForm1::showSaveError(std::u16string_view message)
{
    showErrorBox(this, QString::fromStdU16String(std::u16string(message)));
}
