#pragma once

#include "app/run_controller.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class LogView;
class Panel;
class QEventLoop;
class QFileDialog;
class QPushButton;

// The main window: a button that starts a tally run and the log view that shows its echo lines.
// The run itself is the controller's; the window draws it and answers its dialogs.
class TForm1 : public QWidget, private window_rules::RunWindow {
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
    bool isRunning() const { return m_controller.isRunning(); }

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
    // A run, on a thread of its own while this thread keeps the window painted. given: the logs,
    // or nullopt to ask for them in the open dialog.
    void run(std::optional<QStringList> given);

    // What the run controller asks of the window.
    std::optional<std::vector<std::filesystem::path>> chooseLogFiles() override;
    std::optional<std::filesystem::path> chooseReportFile(const std::filesystem::path& offered) override;
    void showSaveError(std::u16string_view message) override;
    void appendEchoLine(std::u16string_view line) override;
    void showBusy(bool busy) override;
    void showReading(bool reading) override;
    void callOnWindow(const std::function<void()>& work) override;
    void postEchoReady() override;
    void postRunEnded() override;
    void waitForRunEnd() override;

    void setWaitCursor(bool on);

    window_rules::RunController m_controller;
    bool m_placed = false;
    bool m_waitCursor = false;
    bool m_runEnded = false;
    QEventLoop* m_runLoop = nullptr; // handles the window's events while a run goes on
    QPointer<QWidget> m_focusBeforeRun; // given the focus back when the run is over
    QStringList m_logsWhenShown;
};
