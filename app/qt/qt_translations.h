#pragma once

#include <QLocale>

class QCoreApplication;

// Installs Qt's own translations (Debian's qt6-translations-l10n) for a locale, the system's by
// default, so that what Qt itself draws (the file dialogs, the overwrite question, the buttons of a
// message box) speaks the user's language. The window's own texts are not translated. False when
// Qt has no translation for the locale; nothing changes then.
bool installQtTranslations(QCoreApplication& application, const QLocale& locale = QLocale::system());
