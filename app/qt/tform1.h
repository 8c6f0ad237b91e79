#pragma once

#include "tally/tally_run.h"

#include <QString>
#include <QWidget>

class LogView;
class Panel;
class QFileDialog;
class QPushButton;

// The main window: a button that starts a tally run and the log view that shows its echo lines.
class TForm1 : public QWidget, private tally::RunFrontEnd {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // One tally run, from choosing the log to saving the report. Errors leave it as tally::Error.
    void Button1Click(QObject* Sender);

    LogView* RichEdit2;
    QFileDialog* OpenDialog1; // replaced by a new dialog at the start of every run
    QFileDialog* SaveDialog;
    Panel* Panel1;
    QPushButton* Button1;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::optional<std::filesystem::path> chooseLogFile() override;
    std::optional<std::filesystem::path> chooseReportFile() override;
    void appendEchoLine(std::u16string_view line) override;

    bool m_placed = false;
    QString m_lastReportPath; // what the save dialog offers again
};
