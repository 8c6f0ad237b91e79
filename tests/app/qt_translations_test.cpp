// Qt's own texts (its file dialogs, the question before replacing a file, the buttons of a message
// box) follow the system's language; the window's own texts do not change.

#include "app/qt/panel.h"
#include "app/qt/qt_translations.h"
#include "app/qt/tform1.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTranslator>

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Takes the translations out again, so that the other tests see Qt's English.
struct TranslationsInstalled {
    ~TranslationsInstalled()
    {
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
};

} // namespace

TEST(QtTranslationsTest, QtsDialogsSpeakKoreanAndTheWindowKeepsItsTexts)
{
    const TranslationsInstalled cleanUp;
    ASSERT_TRUE(installQtTranslations(*QCoreApplication::instance(), QLocale(QLocale::Korean, QLocale::SouthKorea)))
        << "Qt's Korean translations are installed (qt6-translations-l10n, scripts/packages-run.txt)";

    // The open dialog's labels, its buttons, and the overwrite question with its answers.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "다음에서 찾기:");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), "열기(&O)");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Save"), "저장(&S)");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?"),
        "%1이(가) 이미 존재합니다.\n바꾸시겠습니까?");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "예(&Y)");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), "아니요(&N)");

    TForm1 form;
    EXPECT_EQ(form.windowTitle(), "Form1");
    EXPECT_EQ(form.Button1->text(), "파일선택(*.txt)");
    EXPECT_EQ(form.Panel1->caption(), "Panel1");
}

TEST(QtTranslationsTest, ALanguageQtHasNoTranslationForChangesNothing)
{
    const TranslationsInstalled cleanUp;
    EXPECT_FALSE(installQtTranslations(*QCoreApplication::instance(), QLocale(QLocale::C)));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}
