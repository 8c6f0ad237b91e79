#pragma once

#include <QPlainTextEdit>

// The window's log view: text the user may edit, to which the run appends its echo lines.
class LogView : public QPlainTextEdit {
    Q_OBJECT

public:
    // How many characters the view holds, each line break counting one.
    static constexpr qsizetype kCapacity = 65536;

    explicit LogView(QWidget* parent = nullptr);

    // Adds text as a line of its own at the end. Throws tally::Error, adding nothing, when the
    // view would go past its capacity.
    void appendLine(const QString& text);

    // Characters in the view, each line break counting one.
    qsizetype length() const;

private:
    bool m_scrollPending = false;
};
