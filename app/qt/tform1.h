#pragma once

#include "tally/tally_run.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <optional>

class LogView;
class Panel;
class QFileDialog;
class QPushButton;

// The main window: a button that starts a tally run and the log view that shows its echo lines.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // One tally run, from choosing the logs to saving the report. Errors leave it as tally::Error.
    // It returns when the run is over; the window repaints meanwhile but takes no other input.
    void Button1Click(QObject* Sender);

    // The same run on logs given without the open dialog (dropped on the window, or named when the
    // program was started), in the order of their names; errors go to the error box.
    void runOnLogs(const QStringList& paths);

    // Starts runOnLogs() on these paths as soon as the window shows; nothing when there are none.
    void runOnLogsWhenShown(const QStringList& paths);

    // Whether a run is under way.
    bool isRunning() const { return m_running; }

    // Paths in the order a person reads their names: chat-2 before chat-10.
    static void sortByName(QStringList& paths);

    LogView* RichEdit2;
    QFileDialog* OpenDialog1; // replaced by a new dialog at the start of every run from the button
    QFileDialog* SaveDialog;
    Panel* Panel1;
    QPushButton* Button1;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class RunThread;

    // A run, on a worker thread while this thread keeps the window painted. given: the logs,
    // or nullopt to ask for them in the open dialog.
    void run(std::optional<QStringList> given);

    std::optional<std::vector<std::filesystem::path>> chooseLogFiles();
    std::optional<std::filesystem::path> chooseReportFile();
    void setWaitCursor(bool on);

    bool m_placed = false;
    bool m_running = false;
    bool m_waitCursor = false;
    std::atomic<bool> m_cancelled = false; // the window was closed during the run
    QStringList m_logsWhenShown;
    QString m_lastReportPath; // what the save dialog offers again
};
