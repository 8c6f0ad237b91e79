#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// The message as the error box shows it (the rule is window_rules::errorBoxText).
QString errorBoxText(const QString& message);

// The title of the application from its executable's file name (window_rules::applicationTitle).
QString applicationTitle(const QString& executableFileName);

// The title of this process, from the file name it was started from.
QString applicationTitle();

// The error box for a message, not yet shown: critical icon, one OK button, the application title.
std::unique_ptr<QMessageBox> makeErrorBox(QWidget* owner, const QString& message);

// Shows the error box for a message, modal, owned by the active window or else by owner.
void showErrorBox(QWidget* owner, const QString& message);

// Runs one command of the window. An error that leaves it ends the command there and is shown
// in the error box; the window goes on.
void runShowingErrors(QWidget* owner, const std::function<void()>& command);
