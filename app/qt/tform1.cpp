#include "app/qt/tform1.h"

#include "app/qt/dialog_seam.h"
#include "app/qt/error_box.h"
#include "app/qt/log_view.h"
#include "app/qt/panel.h"

#include "tally/codepage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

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

std::filesystem::path toPath(const QString& path)
{
    return QFileInfo(path).filesystemAbsoluteFilePath();
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setFont(windowFont());

    RichEdit2 = new LogView(this);
    RichEdit2->setObjectName(QStringLiteral("RichEdit2"));
    RichEdit2->setFont(windowFont());

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

    SaveDialog = new QFileDialog(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    SaveDialog->setOption(QFileDialog::HideNameFilterDetails);

    Panel1 = new Panel(QStringLiteral("Panel1"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFocusPolicy(Qt::NoFocus);

    Button1 = new QPushButton(QStringLiteral("파일선택(*.txt)"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Placed by hand, not by a layout: it keeps this place and size whatever the window does.
    Button1->setGeometry(3, 3, 169, 25);
    // Enter on the focused button starts a run as Space does; the window has no default button.
    Button1->setAutoDefault(true);
    connect(Button1, &QPushButton::clicked, this,
        [this] { runShowingErrors(this, [this] { Button1Click(Button1); }); });

    setTabOrder(RichEdit2, Button1);
    RichEdit2->setFocus();
    resize(288, 334); // the client area; the frame comes on top
}

TForm1::~TForm1() = default;

void TForm1::Button1Click(QObject* /*Sender*/)
{
    // Read at every click, so a bad setting is reported like any other error of the run.
    const tally::Codepage codepage = tally::Codepage::system();
    // The run's echo lines go into the view together when it ends, by success or by error.
    struct Appending {
        LogView* view;
        explicit Appending(LogView* v) : view(v) { view->beginAppending(); }
        ~Appending() { view->endAppending(); }
    } appending(RichEdit2);
    tally::runTally(*this, codepage);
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
    // Centred once, on the screen's work area, the first time the window shows.
    if (const QScreen* display = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(display->availableGeometry().center());
        move(frame.topLeft());
    }
}

std::optional<std::filesystem::path> TForm1::chooseLogFile()
{
    // A new dialog every run, so nothing of an earlier choice (folder, name) carries over.
    // Given a folder, as a new dialog without one would open where the last dialog was confirmed.
    delete OpenDialog1;
    OpenDialog1 = new QFileDialog(this, QString(), QDir::currentPath());
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setWindowTitle(QStringLiteral("가지고오기"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    // One entry: the list shows its description only, and its patterns select the files.
    OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);
    OpenDialog1->setNameFilter(QStringLiteral("파일(*.txt) (*.txt *.htm *.html)"));

    const std::optional<QString> chosen = DialogSeam::exec(*OpenDialog1);
    if (!chosen) {
        return std::nullopt;
    }
    return toPath(*chosen);
}

std::optional<std::filesystem::path> TForm1::chooseReportFile()
{
    SaveDialog->setNameFilter(QStringLiteral("CSV(*.csv) (*.csv)"));
    if (!m_lastReportPath.isEmpty()) {
        SaveDialog->selectFile(m_lastReportPath);
    }
    RichEdit2->endAppending(); // the whole log's echo shows behind the dialog
    // The dialog asks before it replaces an existing file (Qt's default): a name typed by
    // mistake, even the log's own, would otherwise be lost without a word.
    const std::optional<QString> chosen = DialogSeam::exec(*SaveDialog);
    if (!chosen) {
        return std::nullopt;
    }
    m_lastReportPath = *chosen;
    return toPath(*chosen);
}

void TForm1::appendEchoLine(std::u16string_view line)
{
    RichEdit2->appendLine(QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size())));
}
