#pragma once

#include "app/window_rules.h"

#include <QPlainTextEdit>

// The window's log view: text the user may edit, to which the run appends its echo lines.
class LogView : public QPlainTextEdit {
    Q_OBJECT

public:
    // How many characters the view holds, each line break counting one.
    static constexpr qsizetype kCapacity = static_cast<qsizetype>(window_rules::kViewCapacity);

    explicit LogView(QWidget* parent = nullptr);

    // Adds text as a line of its own at the end, by window_rules::planAppend: when the view would
    // go past its capacity, its oldest lines give way first. Never fails.
    void appendLine(const QString& text);

    // Characters in the view, each line break counting one.
    qsizetype length() const;

private:
    bool m_scrollPending = false;
};
