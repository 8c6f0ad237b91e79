#pragma once

#include "app/window_rules.h"

#include <QPlainTextEdit>

#include <memory>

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

    // Between these, appended lines are gathered apart from the control and go into it in one
    // edit at the end: a run's thousands of lines cost little more than one. The text is the
    // same as appending them one by one; nothing else may change the view in between.
    void beginAppending();
    void endAppending();

private:
    // Applies an edit of the append rule to the document.
    void applyEdit(const window_rules::AppendEdit& edit);

    bool m_scrollPending = false;
    window_rules::GatheredAppends m_gathered; // between beginAppending and endAppending
};
