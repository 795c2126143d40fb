/*
 * Checks the German texts of the main window, the options dialog, a message box, the help viewer,
 * a standard dialog button and an engine error. The translations are installed once, before the
 * other slots run, and those slots depend on it. Each then builds its own window or message and
 * compares it with literal German strings. The yes/no question blocks until it is answered, so its
 * answer is queued beforehand.
 */
#include "TModalDriver.h"
#include "storage/TServerLayout.h"
#include "ui/ErrorText.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/THelpHook.h"
#include "ui/TMainCommands.h"
#include "ui/Translations.h"
#include "ui/UfrmConfig.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

// The window as a German desktop shows it: the locale comes from LANG (de_DE.UTF-8, set by the
// test's environment), the window's texts from its German translation, the standard dialogs'
// buttons from Qt's own.
class TestGerman : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the tests if it fails, so a wrong locale stops the run
    // here instead of failing text by text.
    void initTestCase() {
        QCOMPARE(QLocale().language(), QLocale::German);
        InstallTranslations(*QCoreApplication::instance(), QLocale());
    }

    void menusAndToolBar() {
        TForm6 form;
        QStringList menus;
        for (const QAction* menu : form.Commands().ActionMainMenuBar1->actions())
            menus << menu->text();
        // The ampersands are part of the comparison, so a changed keyboard letter fails too.
        QCOMPARE(menus, (QStringList{QStringLiteral("&Datei"), QStringLiteral("&Ordner"),
                                     QStringLiteral("&Ansicht"), QStringLiteral("&Hilfe")}));
        QCOMPARE(form.Commands().actDeleteFile->text(), QStringLiteral("Datei löschen"));
    }

    void optionsDialog() {
        TfrmConfig dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Stowbox-Einstellungen"));
        QCOMPARE(dialog.Button2->text(), QStringLiteral("Abbrechen"));
        QCOMPARE(dialog.pgcOptions->tabText(dialog.pgcOptions->indexOf(dialog.tabEncryption)),
                 QStringLiteral("Verschlüsselung"));
    }

    void messageBox() {
        TModalDriver driver;
        QStringList buttons;
        // Queued before AskYesNo, which returns only once the box is answered.
        driver.Then([&](QWidget* modal) {
            for (const QPushButton* button : modal->findChildren<QPushButton*>())
                buttons << button->text();
            TModalDriver::Click(modal, QStringLiteral("&Nein"));
        });
        QVERIFY(!AskYesNo(nullptr, ConfirmCaption(), QStringLiteral("?")));
        QCOMPARE(driver.Seen(), QStringList{QStringLiteral("Bestätigen | ?")});
        // Sorted so that the check does not depend on the order in which findChildren returns the
        // buttons.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
    }

    void helpTitle() {
        THelpHook hook;
        hook.ShowContext(100);
        QVERIFY(hook.Viewer());
        QCOMPARE(hook.Viewer()->windowTitle(), QStringLiteral("Stowbox-Hilfe - Anmelden"));
    }

    // The folder name is asked in Qt's input dialog, whose buttons Qt's translation names.
    void standardButtons() {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    }

    // The engine's own refusal, as the window shows it.
    void engineMessage() {
        try {
            // With "." between folder levels, "a.b" would read as b inside a, so ToWire throws.
            TServerLayout(QString(), QStringLiteral(".")).ToWire(TFolder(QStringLiteral("a.b")));
            QFAIL("no error");
        } catch (const std::exception& e) {
            QCOMPARE(ErrorText(e),
                     QStringLiteral("Der Ordnername „a.b“ enthält „.“, das dieser Server zwischen "
                                    "Ordnerebenen verwendet. Wählen Sie einen Namen ohne „.“."));
        }
    }
};

QTEST_MAIN(TestGerman)
#include "tst_german.moc"
