// The window's parts that need no mail server: the version record, the about box, help contexts
// and F1, and the progress bar with byte counts of every size.
#include "TModalDriver.h"
#include "TStackConfig.h"
#include "TestFiles.h"
#include "base/EStowboxError.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "ui/ErrorText.h"
#include "ui/FileVersion.h"
#include "ui/MainForm.h"
#include "ui/RunCommand.h"
#include "ui/TFileList.h"
#include "ui/TFolderTree.h"
#include "ui/THelpHook.h"
#include "ui/TImageLists.h"
#include "ui/TMainCommands.h"
#include "ui/TProgressDisplay.h"
#include "ui/TSmallDragView.h"
#include "ui/TransferDetail.h"
#include "ui/UfrmConfig.h"
#include "ui/UfrmFWKAboutBox.h"
#include "ui/UfrmLogin.h"
#include "ui/UfrmProgress.h"
#include "ui/UfwkAboutBox.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Thrown by the quit function that the cases pass in, so that a case can see the quit being
// reached while the test program lives on. It does not derive from std::exception, so a handler
// for that type lets it through.
struct TQuitCalled {};

// Replaces the one occurrence of what in data; the test is void if it is not exactly one.
QByteArray ReplaceOnce(QByteArray data, const QByteArray& what, const QByteArray& with) {
    // The second search starts one byte after the first hit, so it finds overlapping occurrences
    // too. Stopping is better than going on with a copy that is unchanged or changed in the wrong
    // place.
    const qsizetype at = data.indexOf(what);
    if (at < 0 || data.indexOf(what, at + 1) >= 0)
        qFatal("\"%s\" is not in the file exactly once", what.constData());
    // data is the function's own copy, so the caller's image stays as it was for the other
    // variants.
    return data.replace(at, what.size(), with);
}

} // namespace

// The cases share only the temporary directory, which takes the settings file and the altered
// copies of the program and is removed with the test object. Everything else, windows included, is
// built afresh in each case.
class TestWindowParts : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;

    // The same path each time, so whatever one case stores there is found by the cases after it.
    QString SettingsFile() const { return FDir.filePath(QStringLiteral("settings.conf")); }

private slots:
    void readOwnFileVersion_data();
    void readOwnFileVersion();
    void aboutBox_data();
    void aboutBox();
    void aboutBoxClosesWithEnter();
    void errorsInTheUsersWords_data();
    void errorsInTheUsersWords();
    void cancelIsNoError_data();
    void cancelIsNoError();
    void helpContextOfFocusedControl_data();
    void helpContextOfFocusedControl();
    void updateCheckOfAnUnreachableService();
    void helpCommandAndViewerLifetime();
    void helpViewerUsableFromModalDialog();
    void commandsInMenusAndToolBar();
    void viewMenuMarksTheCurrentView();
    void keysForQuitAndMenus();
    void layoutNeverCoversTheList_data();
    void layoutNeverCoversTheList();
    void everyImageWithoutATheme();
    void progressBarRange_data();
    void progressBarRange();
    void progressDialogLifecycle();
    void progressDialogCancels_data();
    void progressDialogCancels();
    void smallDragImage_data();
    void smallDragImage();
    void transferDetail_data();
    void transferDetail();
};

// The rows are made from the real program: read once, altered in memory and written out under a
// name of their own. Reading the version has to give an empty string for anything that holds no
// proper record.
void TestWindowParts::readOwnFileVersion_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    const QString program = QStringLiteral(STOWBOX_EXECUTABLE);
    const QByteArray image = ReadAll(program);
    // Without the program there is nothing to alter; a failure here leaves before the first row is
    // added.
    QVERIFY(!image.isEmpty());
    const auto variant = [&](const char* name, const QByteArray& data) {
        const QString path = FDir.filePath(QLatin1String(name));
        WriteAll(path, data);
        return path;
    };

    QTest::newRow("the program") << program << "1.0.1.27";
    // The test program carries the same record, so reading does not depend on one particular file.
    QTest::newRow("this test program") << QCoreApplication::applicationFilePath() << "1.0.1.27";
    // Read from the file itself, not from the running program's memory.
    QTest::newRow("version changed in the file") << variant("changed", ReplaceOnce(image,
                                                                                   QByteArray("FileVersion\0"
                                                                                              "1.0.1.27",
                                                                                              20),
                                                                                   QByteArray("FileVersion\0"
                                                                                              "9.8.7.65",
                                                                                              20)))
                                                 << "9.8.7.65";
    // The same bytes outside the version section are no version record.
    QTest::newRow("section renamed") << variant("renamed", QByteArray(image).replace(
                                                               QByteArray(".stowbox.version\0", 17),
                                                               QByteArray(".stowbox.versiom\0", 17)))
                                     << "";
    // An ELF file usually keeps its section table at the end, so half an image has a header that
    // points beyond the data. The reader must notice this and not read past the end.
    QTest::newRow("section headers cut off") << variant("truncated", image.left(image.size() / 2)) << "";
    // 64 bytes are just the header of a 64-bit ELF file, with none of the sections it announces.
    QTest::newRow("header only") << variant("header", image.left(64)) << "";
    QTest::newRow("text file") << variant("text", "FileVersion\0"
                                                  "1.0.1.27\n")
                               << "";
    // A file without content and one that does not exist both give an empty version; neither may
    // raise an error.
    QTest::newRow("empty file") << variant("empty", QByteArray()) << "";
    QTest::newRow("missing file") << FDir.filePath(QStringLiteral("missing")) << "";
}

void TestWindowParts::readOwnFileVersion() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(ReadOwnFileVersion(path), expected);
}

// With autoVersion on, the program's own version wins over the given one. With it off the given
// text is shown as it is, even when empty, with no fallback to the automatic version.
void TestWindowParts::aboutBox_data() {
    QTest::addColumn<bool>("autoVersion");
    QTest::addColumn<QString>("productVersion");
    QTest::addColumn<bool>("centered");
    QTest::addColumn<QString>("expectedVersion");

    QTest::newRow("automatic version") << true << "2.0" << false << "1.0.1.27";
    QTest::newRow("given version") << false << "2.0 beta" << false << "2.0 beta";
    QTest::newRow("given empty version") << false << "" << true << "";
}

void TestWindowParts::aboutBox() {
    QFETCH(bool, autoVersion);
    QFETCH(QString, productVersion);
    QFETCH(bool, centered);
    QFETCH(QString, expectedVersion);

    QWidget owner;
    TfwkAboutBox box(&owner);
    box.SetProductName(QStringLiteral("Ferrowick Stowbox"));
    box.SetProductVersion(productVersion);
    box.SetAutoVersion(autoVersion);
    box.SetCopyright(QStringLiteral("Copyright line"));
    box.SetGeneralMessageCentered(centered);
    // Each line ends in CR LF, the last one included, and the empty entry in the middle remains as
    // an empty line.
    box.SetGeneralMessage({QStringLiteral("one"), QString(), QStringLiteral("three")});
    QPixmap logo(48, 48);
    logo.fill(Qt::red);
    box.SetLogoImage(logo);

    // Differs from the first version in each row, so the second showing reveals whether the dialog
    // was built from fresh values.
    const QString changedVersion = productVersion + QStringLiteral("+");
    QStringList versions;
    TModalDriver driver;
    for (int showing = 0; showing < 2; ++showing) {
        // Queued before Execute, which does not return while the dialog is open; the driver runs
        // this step inside it. A failed check leaves only this lambda, not the test function.
        driver.Then([&](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmFWKAboutBox*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->parentWidget(), &owner);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("About"));
            QCOMPARE(dialog->size(), QSize(279, 314));
            QCOMPARE(dialog->lblProductName->text(), QStringLiteral("Ferrowick Stowbox"));
            versions << dialog->lblVersion->text();
            QCOMPARE(dialog->lblCopyright->text(), QStringLiteral("Copyright line"));
            QCOMPARE(dialog->lblGeneralString->text(), QStringLiteral("one\r\n\r\nthree\r\n"));
            QCOMPARE(bool(dialog->lblGeneralString->alignment() & Qt::AlignHCenter), centered);
            QCOMPARE(dialog->imgLogo->pixmap().size(), QSize(48, 48));
            // Closes the dialog, which lets Execute return.
            dialog->Button1->click();
        });
        box.Execute();
        // Each showing builds a new dialog from the values of that moment.
        box.SetProductVersion(changedVersion);
    }
    // Nothing pending means that both prepared steps met a dialog.
    QCOMPARE(driver.Pending(), 0);
    QVERIFY(driver.Unexpected().isEmpty());
    QCOMPARE(versions.at(0), expectedVersion);
    QCOMPARE(versions.at(1), autoVersion ? expectedVersion : changedVersion);
    // The owner lives longer than the dialogs, so one that was merely hidden would pile up on it
    // with each showing.
    QVERIFY(owner.findChildren<TfrmFWKAboutBox*>().isEmpty());
}

// A refused login names Gmail's IMAP setting only for Gmail; a server that refuses connections is
// "not reachable", which TLS settings would not change.
void TestWindowParts::errorsInTheUsersWords_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");
    const QString refused = QStringLiteral("Username and password do not match.");
    // The hint is appended to the plain refusal, so both kinds of server share the first line.
    const QString gmail =
        refused + QStringLiteral("\nIf using GMail, please be sure to enable IMAP in your GMail settings.");
    // clang-format off
    QTest::newRow("Gmail")             << LoginRefusedText(QStringLiteral("imap.gmail.com"))      << gmail;
    // The host is compared without regard to case or to spaces around it, as a user may have typed
    // it.
    QTest::newRow("Gmail in capitals") << LoginRefusedText(QStringLiteral(" IMAP.GMAIL.COM "))    << gmail;
    QTest::newRow("another server")    << LoginRefusedText(QStringLiteral("127.0.0.1"))           << refused;
    // The whole host name has to match: one that merely begins with Gmail's gets no advice about
    // Gmail.
    QTest::newRow("a look-alike")      << LoginRefusedText(QStringLiteral("imap.gmail.com.test")) << refused;
    QTest::newRow("unreachable")
        << ErrorText(EStowboxError(TErrorKind::ekUnreachable, QStringLiteral("Could not connect to x: Connection refused.")))
        << QStringLiteral("Could not connect to x: Connection refused.\nThe server is not reachable: check that it is "
                          "running, and its name and port in Options.");
    // The first line is the error's own message; its kind chooses the advice below it. A failed
    // TLS negotiation points to the SSL settings, an unreachable server to its name and port.
    QTest::newRow("TLS failed")
        << ErrorText(EStowboxError(TErrorKind::ekConnection, QStringLiteral("TLS negotiation with x failed.")))
        << QStringLiteral("TLS negotiation with x failed.\nCheck the server, port and SSL settings in Options.");
    // clang-format on
}

void TestWindowParts::errorsInTheUsersWords() {
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(shown, expected);
}

void TestWindowParts::cancelIsNoError_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("cancelled") << int(TErrorKind::ekCancelled) << "Information | The upload was cancelled.";
    // The same message as in the row above with a different kind: the kind, not the wording,
    // decides between "Information" and "Error".
    QTest::newRow("refused")   << int(TErrorKind::ekRefused)   << "Error | The upload was cancelled.";
    // clang-format on
}

// RunCommand must catch what the command throws and show it in a box; an exception that left it
// would fail the case.
void TestWindowParts::cancelIsNoError() {
    QFETCH(int, kind);
    QFETCH(QString, shown);
    QWidget owner;
    TModalDriver driver;
    driver.Then([](QWidget* modal) { TModalDriver::Click(modal, QStringLiteral("OK")); });
    RunCommand(&owner,
               [&] { throw EStowboxError(TErrorKind(kind), QStringLiteral("The upload was cancelled.")); });
    // Seen gives a dialog as its title and its text with " | " between them.
    QCOMPARE(driver.Seen(), QStringList{shown});
}

void TestWindowParts::aboutBoxClosesWithEnter() {
    QWidget owner;
    TfwkAboutBox box(&owner);
    TModalDriver driver;
    // The key goes to the dialog itself, not to its button, as it does when the user presses Enter
    // without looking at the focus. Execute returns only if that closes the dialog.
    driver.Then([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    box.Execute();
    QCOMPARE(driver.Pending(), 0);
}

// Controls of one window share its context: 40 for the main window, 100 for the login, 190 for the
// options. The last row takes a field nested in a group, so the lookup has to climb more than one
// level.
void TestWindowParts::helpContextOfFocusedControl_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("context");

    QTest::newRow("main window, folder tree") << "main"
                                              << "trvFolders" << 40;
    QTest::newRow("main window, file list") << "main"
                                            << "lstFiles" << 40;
    QTest::newRow("login, user name") << "login"
                                      << "edtUsername" << 100;
    QTest::newRow("login, password") << "login"
                                     << "edtPassword" << 100;
    QTest::newRow("login, Options button") << "login"
                                           << "Button3" << 100;
    QTest::newRow("options, IMAP server") << "options"
                                          << "edtImapServer" << 190;
    QTest::newRow("options, SMTP TLS box") << "options"
                                           << "chkSMTPTLS" << 190;
    QTest::newRow("options, SMTP user in the group") << "options"
                                                     << "edtSMTPUser" << 190;
}

void TestWindowParts::helpContextOfFocusedControl() {
    QFETCH(QString, form);
    QFETCH(QString, control);
    QFETCH(int, context);

    // Declared before the window, so it is destroyed after it and is there for as long as the
    // window may send keys.
    THelpHook hook;
    const TConfig config(SettingsFile());
    std::unique_ptr<QWidget> window;
    if (form == u"main")
        window = std::make_unique<TForm6>();
    else if (form == u"login")
        window = std::make_unique<TfrmLogin>(config, nullptr);
    else
        window = std::make_unique<TfrmConfig>();
    // A focus widget exists only in an active window, so the case waits for the activation before
    // it sets the focus.
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Found by object name, which is why the names in the rows must match the names of the
    // controls.
    auto* target = window->findChild<QWidget*>(control);
    QVERIFY(target);
    // A disabled control cannot take the focus; which ones are off at first depends on the form's
    // settings.
    target->setEnabled(true);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_F1);
    QCOMPARE(hook.CurrentContext(), context);
    QVERIFY(hook.Viewer() && hook.Viewer()->isVisible());
    // The page must come from the program's own resources and have text; a missing page would
    // leave the viewer open but blank.
    QVERIFY(hook.Viewer()->source().toString().startsWith(QStringLiteral("qrc:/help/")));
    QVERIFY(!hook.Viewer()->toPlainText().trimmed().isEmpty());
}

void TestWindowParts::updateCheckOfAnUnreachableService() {
    TForm6 form({SettingsFile(), [] { throw TQuitCalled(); }, QString(), UnreachableVersionService});
    // Silent at start-up; from the menu the error reaches the window's error display.
    form.StartupUpdateCheck();
    // The same check against the same service, but asked for by the user: here the failure must
    // come out and not be swallowed.
    QVERIFY_THROWS_EXCEPTION(std::exception, form.actCheckForUpdatesExecute());
}

void TestWindowParts::helpCommandAndViewerLifetime() {
    // A QPointer turns null once its object is destroyed, which is how the case follows the viewer
    // without owning it.
    QPointer<QTextBrowser> viewer;
    {
        TForm6 form({SettingsFile(), [] { throw TQuitCalled(); }, QString(), UnreachableVersionService});
        form.InstallHelpHook();
        form.Commands().actHelp->trigger();
        QCOMPARE(form.HelpHook()->CurrentContext(), 40);
        viewer = form.HelpHook()->Viewer();
        QVERIFY(viewer && viewer->isVisible());
        // The viewer is a window of its own, not one of the main window's.
        QVERIFY(viewer->isWindow() && !viewer->parentWidget());
        // Esc closes it, as it closes a dialog.
        viewer->activateWindow();
        // Esc has to arrive at the viewer as the active window, not at the main window behind it.
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        QTest::keyClick(viewer, Qt::Key_Escape);
        // Closing must destroy the viewer, not just hide it; this may take a turn of the event
        // loop, hence the repeated check.
        QTRY_VERIFY(!viewer);
        // Asking for help again after that has to build a new viewer and not use the destroyed
        // one.
        form.actHelpExecute();
        viewer = form.HelpHook()->Viewer();
        QVERIFY(viewer && viewer->isVisible());
        // The quit function throws and so does not return to QuitProgram, yet afterwards both the
        // viewer and the hook are gone.
        QVERIFY_THROWS_EXCEPTION(TQuitCalled, form.QuitProgram());
        QVERIFY(!viewer);
        QVERIFY(!form.HelpHook());

        // A hook can be installed again after the first one was released. This second round leaves
        // viewer and hook open so that the window's destructor has to clean them up.
        form.InstallHelpHook();
        form.actHelpExecute();
        viewer = form.HelpHook()->Viewer();
        QVERIFY(viewer);
    }
    QVERIFY(!viewer); // released with the window
}

void TestWindowParts::helpViewerUsableFromModalDialog() {
    THelpHook hook;
    const TConfig config(SettingsFile());
    TfrmLogin login(config, nullptr);
    TModalDriver driver;
    QWidget* parentWhileOpen = nullptr;
    // Runs while exec blocks, so the viewer is opened from inside the login's modal loop.
    driver.Then([&](QWidget* modal) {
        QTest::keyClick(static_cast<TfrmLogin*>(modal)->edtUsername, Qt::Key_F1);
        // Noted now, because the viewer has another parent after the dialog has closed. A window
        // outside the modal dialog's family would get no input at this point.
        parentWhileOpen = hook.Viewer() ? hook.Viewer()->parentWidget() : nullptr;
        // Ends exec; without this click the case would hang in the dialog.
        static_cast<TfrmLogin*>(modal)->CancelButton()->click();
    });
    login.exec();
    QCOMPARE(hook.CurrentContext(), 100);
    // Input reaches it while the modal dialog is open; afterwards it stays as a window of its own.
    QCOMPARE(parentWhileOpen, &login);
    QVERIFY(hook.Viewer());
    // Had the viewer stayed a child of the login dialog, it would be destroyed along with it.
    QVERIFY(!hook.Viewer()->parentWidget());
    QVERIFY(hook.Viewer()->isVisible());
}

// Entries as the user sees them: caption and short-cut, "-" for a separator, ">" before a submenu.
static QStringList Entries(const QList<QAction*>& actions) {
    QStringList entries;
    for (const QAction* action : actions) {
        // The order matters: a separator has no caption worth showing, and an entry with a submenu
        // lists its own entries through a recursive call. A File menu holding Open, a separator
        // and Exit gives ">File(Open,-,Exit)".
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (action->menu())
            entries << QStringLiteral(">") + action->text() + QLatin1Char('(') +
                           Entries(action->menu()->actions()).join(u',') + QLatin1Char(')');
        else
            entries << action->text() + (action->shortcut().isEmpty()
                                             ? QString()
                                             : QLatin1Char(' ') + action->shortcut().toString());
    }
    return entries;
}

void TestWindowParts::commandsInMenusAndToolBar() {
    TForm6 form;
    TMainCommands& c = form.Commands();
    // The whole structure is compared at once, so a moved entry, a lost separator or a changed
    // short-cut fails here with both lists in the message.
    QCOMPARE(
        Entries(c.ActionMainMenuBar1->actions()),
        (QStringList{
            QStringLiteral(">&File(&Open,Do&wnload Ctrl+D,&Upload Ctrl+U,&Delete File Del,-,&Exit Ctrl+Q)"),
            QStringLiteral(">F&older(&New Folder,&Rename Folder F2,&Delete Folder)"),
            QStringLiteral(">&View(&Details,&Icons,-,&Refresh F5,-,&Options)"),
            QStringLiteral(">&Help(&Stowbox Help,-,&Check for Updates,-,About Stowbox)")}));
    // The tool bar and the pop-up menus show the same commands under captions of their own, so
    // these texts differ from the menu bar's on purpose.
    QCOMPARE(Entries(c.ActionToolBar1->actions()),
             (QStringList{"&Open", "&Download", "Upload Ctrl+U", "D&elete File", "-", "&New Folder",
                          "De&lete Folder", "-", "&Refresh"}));
    QCOMPARE(Entries(c.ppmFiles->actions()),
             (QStringList{">View(Details,Icons)", "Open", "Download Ctrl+D", "Delete File"}));
    QCOMPARE(Entries(c.ppmFolders->actions()), (QStringList{"New Folder", "Rename Folder", "Delete Folder"}));
    // Category and ImageIndex are kept as dynamic properties on the action, so a misspelt name
    // would give an empty value here and not a compile error.
    QCOMPARE(c.actRenameFolder->property("Category").toString(), QStringLiteral("Folder"));
    QCOMPARE(c.actDeleteFile->property("ImageIndex").toInt(), 0);
    QVERIFY(!c.actDeleteFile->icon().isNull());

    // An entry with a caption of its own follows its command and runs it.
    QAction* menuOpen = c.ActionMainMenuBar1->actions().at(0)->menu()->actions().at(0);
    QAction* toolOpen = c.ActionToolBar1->actions().at(0);
    // Nothing is listed at first: the file commands are off.
    QVERIFY(!c.actOpenFile->isEnabled() && !menuOpen->isEnabled() && !toolOpen->isEnabled());
    // Only the command is switched on; the two entries are separate actions and must follow it by
    // themselves.
    c.actOpenFile->setEnabled(true);
    QVERIFY(menuOpen->isEnabled() && toolOpen->isEnabled());
    // The about entry is the command itself, under the command's caption.
    QCOMPARE(c.ActionMainMenuBar1->actions().at(3)->menu()->actions().last(), c.actAbout);
    // Options is the last entry of the third menu. The same link is now checked the other way,
    // from on to off.
    QAction* menuOptions = c.ActionMainMenuBar1->actions().at(2)->menu()->actions().last();
    c.actOptions->setEnabled(false);
    QVERIFY(!menuOptions->isEnabled());
    // Back on, because triggering a disabled action does nothing and the count below would stay at
    // 0.
    c.actOptions->setEnabled(true);
    // The window's own handler needs the settings; only the run of the command counts here.
    disconnect(c.actOptions, &QAction::triggered, &form, nullptr);
    // Exactly one run is expected: 0 would mean an entry without effect, 2 a command connected
    // twice.
    int runs = 0;
    connect(c.actOptions, &QAction::triggered, this, [&] { ++runs; });
    menuOptions->trigger();
    QCOMPARE(runs, 1);
}

// Ctrl+Q is Exit wherever the focus is; Shift+F10 opens the menu of the pane that has the focus.
void TestWindowParts::keysForQuitAndMenus() {
    TForm6 form({SettingsFile(), [] { throw TQuitCalled(); }, QString(), UnreachableVersionService});
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Gives the tree some content, with the root as the current node for the pop-up menu to refer
    // to.
    form.FolderTree().AddFolders({QStringLiteral("_SB/a")});
    form.trvFolders->setCurrentItem(form.FolderTree().RootNode());
    // The casts give both panes one type, which the braced list needs. The order does not matter,
    // as each pass sets the focus itself.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(form.trvFolders), static_cast<QAbstractItemView*>(form.lstFiles)}) {
        QMenu* menu = view == form.trvFolders ? form.Commands().ppmFolders : form.Commands().ppmFiles;
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY2(menu->isVisible(), qPrintable(view->objectName()));
        // An open pop-up takes the keyboard, so it has to go before the next pane is tried.
        menu->close();
    }
    // The focus is in the file list and not on the menu bar, so the short-cut has to work across
    // the whole window.
    form.lstFiles->setFocus();
    QTest::keyClick(form.lstFiles, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!form.isVisible()); // Exit: the window closes, as its close button closes it
}

void TestWindowParts::viewMenuMarksTheCurrentView() {
    TForm6 form;
    TMainCommands& c = form.Commands();
    // The first two entries of the third menu are the marks under test; they are the menu's own
    // actions, not the commands.
    const QList<QAction*> view = c.ActionMainMenuBar1->actions().at(2)->menu()->actions();
    QAction* details = view.at(0);
    QAction* icons = view.at(1);
    QVERIFY(details->isCheckable() && icons->isCheckable());
    QVERIFY(details->isChecked() && !icons->isChecked());
    // Choosing one view has to do three things: mark it, unmark the other and switch the list.
    icons->trigger();
    QVERIFY(!details->isChecked() && icons->isChecked());
    QVERIFY(form.FileList().IconsShown());
    // Chosen again, the shown view stays marked.
    icons->trigger();
    QVERIFY(!details->isChecked() && icons->isChecked());
    // This time the command itself is run, as a pop-up menu does, and the marks in the menu bar
    // must follow.
    c.actViewDetails->trigger();
    QVERIFY(details->isChecked() && !icons->isChecked());
    QVERIFY(!form.FileList().IconsShown());
}

// 300 by 200 is below the least size the case accepts, 400 by 260, so that row shows the window
// refusing to shrink.
void TestWindowParts::layoutNeverCoversTheList_data() {
    QTest::addColumn<QSize>("asked");
    QTest::newRow("design size") << QSize(661, 410);
    QTest::newRow("enlarged") << QSize(1200, 900);
    QTest::newRow("tiny") << QSize(300, 200);
}

// Nothing floats over the file list at any size, and the window does not shrink below a usable size.
void TestWindowParts::layoutNeverCoversTheList() {
    QFETCH(QSize, asked);
    TForm6 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(asked);
    // A window manager may apply the size later, so the case waits until the width is within
    // bounds.
    QTRY_VERIFY(form.size().width() >= form.minimumWidth());
    QVERIFY(form.minimumWidth() >= 400 && form.minimumHeight() >= 260);
    QVERIFY(form.width() >= form.minimumWidth() && form.height() >= form.minimumHeight());
    // Translated into the form's coordinates, the same ones in which the geometry of the form's
    // direct children is given.
    const QRect list(form.lstFilesViews->mapTo(&form, QPoint(0, 0)), form.lstFilesViews->size());
    QVERIFY(list.width() > 100 && list.height() > 80);
    // Only visible direct children are compared: deeper ones give their geometry relative to
    // another parent. The central widget is left out because it holds the list and is bound to
    // overlap it.
    for (QWidget* child : form.findChildren<QWidget*>()) {
        if (!child->isVisible() || child->parentWidget() != &form)
            continue;
        if (child == form.centralWidget())
            continue;
        QVERIFY2(!child->geometry().intersects(list),
                 qPrintable(child->objectName() + QStringLiteral(" covers the file list")));
    }
}

void TestWindowParts::everyImageWithoutATheme() {
    // The theme name belongs to the whole process, so it is kept here and put back for the cases
    // that follow.
    const QString theme = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    // An unknown theme offers no icons, so each image has to come from the program itself. Asking
    // for a pixmap matters, as an icon object can exist without being able to draw anything.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(!TImageLists::Folder(i).pixmap(16).isNull(), qPrintable(QString::number(i)));
    for (int i = 0; i < 7; ++i)
        QVERIFY2(!TImageLists::Action(i).pixmap(16).isNull(), qPrintable(QString::number(i)));
    QCOMPARE(TImageLists::Logo().size(), QSize(48, 48));
    QIcon::setThemeName(theme);
}

// QProgressBar counts in int while transfers count in qint64, so the dialog has to scale. The rows
// lie on both sides of the points where a plain conversion would overflow or wrap, and beyond both
// ends of the range.
void TestWindowParts::progressBarRange_data() {
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<double>("fraction");

    constexpr qint64 GiB = qint64(1) << 30;
    QTest::newRow("empty transfer") << qint64(0) << qint64(0) << 0.0;
    // No bytes were announced but some arrived: this counts as complete, and the fraction must not
    // divide by zero.
    QTest::newRow("past an empty transfer") << qint64(0) << qint64(100) << 1.0;
    QTest::newRow("half of 100") << qint64(100) << qint64(50) << 0.5;
    QTest::newRow("beyond the maximum") << qint64(100) << qint64(300) << 1.0;
    QTest::newRow("negative position") << qint64(100) << qint64(-5) << 0.0;
    // 2 GiB - 1 is 2147483647, the largest int; the next row is the first count that no longer
    // fits.
    QTest::newRow("just below 2 GiB") << 2 * GiB - 1 << GiB << 0.5;
    QTest::newRow("2 GiB") << 2 * GiB << GiB << 0.5;
    QTest::newRow("3 GiB, a third") << 3 * GiB << GiB << 1.0 / 3;
    QTest::newRow("4 GiB, its low 32 bits are zero") << 4 * GiB << 3 * GiB << 0.75;
    // The position passes the maximum by 200 bytes and must stop at the full bar.
    QTest::newRow("5 GiB, closing counts above") << 5 * GiB << 5 * GiB + 200 << 1.0;
    // Multiplying such a position by the bar's range before dividing would overflow even 64 bits,
    // so this row guards the order of the calculation.
    QTest::newRow("largest count") << std::numeric_limits<qint64>::max()
                                   << std::numeric_limits<qint64>::max() / 4 << 0.25;
}

void TestWindowParts::progressBarRange() {
    QFETCH(qint64, maximum);
    QFETCH(qint64, position);
    QFETCH(double, fraction);

    QWidget owner;
    TfrmProgress dialog(&owner);
    // The maximum comes first, as the position is measured against it.
    dialog.SetMaximum(maximum);
    dialog.SetPosition(position);
    const QProgressBar* bar = dialog.ProgressBar1;
    QCOMPARE(bar->minimum(), 0);
    QVERIFY2(bar->maximum() > 0, "an empty range turns the bar into a busy indicator");
    QVERIFY(bar->value() >= 0 && bar->value() <= bar->maximum());
    // Compares fractions, as the bar's own range is free to choose, but it must be fine enough:
    // with a range of 1000 a third would be 333/1000, off by 0.0003, and fail.
    QVERIFY2(qAbs(double(bar->value()) / bar->maximum() - fraction) < 1e-6,
             qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));
}

void TestWindowParts::progressDialogLifecycle() {
    QWidget owner;
    TProgressDisplay display(&owner);
    // A download, then an upload: the upload opens a fresh dialog of its own.
    display.ProgressDownloadBegin(0);
    // Watches the dialog itself, so the case can tell a destroyed dialog from one that the display
    // has merely forgotten.
    QPointer<TfrmProgress> download = display.ProgressDialog();
    QVERIFY(download && download->isVisible());
    QCOMPARE(download->parentWidget(), &owner);
    // Not modal, so the call that opens it returns at once and the transfer can go on.
    QVERIFY(!download->isModal());
    QCOMPARE(download->windowTitle(), QStringLiteral("Progress"));
    QCOMPARE(download->size(), QSize(308, 104));
    QCOMPARE(download->lblProgress->text(), QStringLiteral("Downloading..."));
    QCOMPARE(download->ProgressBar1->value(), 0);
    display.ProgressDownload(0);
    display.ProgressDownloadEnd();
    // Checked without running the event loop: the dialog has to be gone as soon as the End call
    // returns, or the next transfer could meet the old one.
    QVERIFY(!download);
    QVERIFY(!display.ProgressDialog());

    display.ProgressUploadBegin(1000);
    QCOMPARE(display.ProgressDialog()->lblProgress->text(), QStringLiteral("Uploading..."));
    // Closing it with its frame asks; No lets the transfer go on in the same dialog.
    TModalDriver driver;
    // Prepared before close, which asks its question in a modal box and waits for the answer.
    driver.Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("&No")); });
    display.ProgressDialog()->close();
    QCOMPARE(driver.Unexpected(), QStringList());
    // After No the dialog has to be still open and carry no request to cancel, or the next notice
    // would stop the transfer.
    QVERIFY(display.ProgressDialog()->isVisible());
    QVERIFY(!display.ProgressDialog()->CancelAsked());
    display.ProgressUpload(QStringLiteral("Uploading a.txt (1 of 1)"), 500);
    QVERIFY(display.ProgressDialog());
    display.ProgressUploadEnd();
    QVERIFY(!display.ProgressDialog());
    // Looks among the owner's children as well: the display could have let go of a dialog that
    // still hangs on the owner.
    QVERIFY(owner.findChildren<TfrmProgress*>().isEmpty());
    // Notices without an open dialog change nothing.
    display.ProgressDownload(10);
    display.ProgressUpload(QStringLiteral("x"), 10);
    QVERIFY(!display.ProgressDialog());
}

// Cancel at once, Esc and the close button after "Cancel the transfer?"; each reaches the engine.
void TestWindowParts::progressDialogCancels_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer"); // empty: no question expected
    QTest::addColumn<bool>("cancelled");
    // The button says what it does, so it cancels without asking; Esc and the close button are
    // easily hit by mistake and ask first.
    QTest::newRow("Cancel button") << "button" << QString() << true;
    QTest::newRow("Esc, Yes") << "esc"
                              << "&Yes" << true;
    QTest::newRow("Esc, No") << "esc"
                             << "&No" << false;
    QTest::newRow("close, Yes") << "close"
                                << "&Yes" << true;
    QTest::newRow("close, No") << "close"
                               << "&No" << false;
}

void TestWindowParts::progressDialogCancels() {
    QFETCH(QString, how);
    QFETCH(QString, answer);
    QFETCH(bool, cancelled);

    QWidget owner;
    TProgressDisplay display(&owner);
    TStorageEngine engine;
    // Connects the display to the engine, so that a cancel in the dialog ends up in
    // CancelRequested. No transfer runs; the reports are made by hand below.
    display.Bind(engine);
    TTransferProgress report;
    report.Name = QStringLiteral("big.iso");
    report.FileCount = 2;
    // Computed in 64 bits: 5 << 30 is 5368709120, shown as 5.0 GiB, and would not fit in an int.
    report.BytesTotal = qint64(5) << 30;
    // The first report opens the dialog. The file index is still at its start, and the texts count
    // from one: "1 of 2".
    display.Show(report);
    TfrmProgress* dialog = display.ProgressDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->lblProgress->text(), QStringLiteral("Uploading big.iso (1 of 2)"));
    QCOMPARE(dialog->lblDetail->text(), QStringLiteral("0 bytes of 5.0 GiB, file 1 of 2"));

    TModalDriver driver;
    QStringList questions;
    // An answer is prepared only where a question is expected, so a box that appears after the
    // Cancel button is reported as unexpected.
    if (!answer.isEmpty())
        driver.Then([&](QWidget* box) {
            questions << TModalDriver::Describe(box);
            TModalDriver::Click(box, answer);
        });
    if (how == QLatin1String("button"))
        dialog->btnCancel->click();
    else if (how == QLatin1String("esc"))
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        dialog->close();
    QCOMPARE(driver.Unexpected(), QStringList());
    if (!answer.isEmpty())
        QCOMPARE(questions, QStringList{QStringLiteral("Confirm | Cancel the transfer?")});
    // After No the engine must not have heard of a cancel at all.
    QCOMPARE(engine.CancelRequested(), cancelled);
    // Once the cancel is on its way the button is off, so it cannot be asked for twice; after No
    // it stays usable.
    QCOMPARE(dialog->btnCancel->isEnabled(), !cancelled);
    // The dialog stays until the transfer ends, saying that it stops.
    QVERIFY(dialog->isVisible());
    if (cancelled)
        QCOMPARE(dialog->lblProgress->text(), QStringLiteral("Cancelling..."));
    // The finishing step closes the dialog in either case, whether the transfer was cancelled or
    // not.
    report.Step = TTransferStep::tsFinished;
    display.Show(report);
    QVERIFY(!display.ProgressDialog());
}

// The drag image stays small beside the cursor, whatever the name's length, instead of covering
// the rows and the node being aimed at.
void TestWindowParts::smallDragImage_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("more");
    QTest::newRow("short") << "a.txt" << 0;
    QTest::newRow("several") << "a.txt" << 2;
    // 300 letters are far wider than the 260 pixels allowed, so the name has to be shortened.
    QTest::newRow("very long") << QString(300, u'x') << 0;
}

void TestWindowParts::smallDragImage() {
    QFETCH(QString, name);
    QFETCH(int, more);
    QWidget owner;
    // Drawn for a scale factor of 2: the limits below are logical pixels, so the pixmap itself may
    // have up to 520 by 64. Measuring in real pixels would reject an image of the right size.
    const QPixmap image = SmallDragImage(TImageLists::Folder(0), name, more, owner.font(), 2.0);
    const QSizeF size = image.deviceIndependentSize();
    QVERIFY2(size.height() <= 32 && size.width() <= 260 && size.width() > 16,
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    // Without the ratio set on the image, the same pixels would be shown twice as large.
    QCOMPARE(image.devicePixelRatio(), 2.0);
}

// Parts that say nothing are left out: the rate at the very start, the time left without a total,
// and the file number when there is only one file.
void TestWindowParts::transferDetail_data() {
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    const qint64 MiB = 1 << 20;
    // No time has passed, so there is no rate, and nothing may be divided by the zero.
    QTest::newRow("start, alone") << 0ll << 500 * MiB << 0ll << 0 << 1 << "0 bytes of 500.0 MiB";
    QTest::newRow("too early for a rate")
        << 5 * MiB << 500 * MiB << 100ll << 0 << 1 << "5.0 MiB of 500.0 MiB";
    // 100 MiB in 10 s make 10 MiB/s, and the 400 MiB still to come take 40 s. Index 1 is the
    // second file, as the index counts from 0.
    QTest::newRow("rate and time left") << 100 * MiB << 500 * MiB << 10000ll << 1 << 3
                                        << "100.0 MiB of 500.0 MiB, 10.0 MiB/s, 0:40 left, file 2 of 3";
    // 3 GiB are 3145728 KiB, which over 3600 s gives 873.8 KiB/s. The other half takes as long
    // again, so the time left gains an hours part.
    QTest::newRow("past 2 GiB, hours") << (qint64(3) << 30) << (qint64(6) << 30) << 3600000ll << 0 << 1
                                       << "3.0 GiB of 6.0 GiB, 873.8 KiB/s, 1:00:00 left";
    // A total of -1 means unknown: there is no "of" and no time left, but the rate needs only the
    // bytes done and the time.
    QTest::newRow("size not known") << 2 * MiB << -1ll << 1000ll << 0 << 1 << "2.0 MiB, 2.0 MiB/s";
}

void TestWindowParts::transferDetail() {
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(TransferDetail(done, total, elapsedMs, index, count), text);
}

QTEST_MAIN(TestWindowParts)
#include "tst_windowparts.moc"
