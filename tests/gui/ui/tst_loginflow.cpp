// The start-up and login flow against the real Dovecot and Postfix that scripts/test starts
// (alice's account): completion of the user name, failed attempts, cancel, the remembered user
// name, and a new login after the IMAP server changed in Options.
#include "BuildSettings.h"
#include "TMailStack.h"
#include "TModalDriver.h"
#include "TStackConfig.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "ui/MainForm.h"
#include "ui/TFolderTree.h"
#include "ui/TMainCommands.h"
#include "ui/TProgressDisplay.h"
#include "ui/UfrmConfig.h"
#include "ui/UfrmLogin.h"
#include "ui/UfrmProgressWait.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Thrown by the quit callback in Setup, so that quitting unwinds out of FormCreate instead of
// ending the test process. It does not derive from std::exception, so a handler for that type lets
// it pass.
struct TQuitCalled {};

// The stack is no Gmail server: the hint about Gmail's IMAP setting would mislead.
const QString LoginError = QStringLiteral("Error | Username and password do not match.");

// What the login says when the server cannot be reached: the real cause and where to fix it.
QString UnreachableError(const QString& server) {
    // The callers pass host and port together, such as "::1:" followed by the port number, because
    // the message names both.
    return QStringLiteral(
               "Error | Could not connect to %1: Connection refused.\n"
               "The server is not reachable: check that it is running, and its name and port in Options.")
        .arg(server);
}

// Counts only the wait windows on screen. The cast gives null for other kinds of window, and a
// wait window that exists but is hidden adds nothing.
int WaitWindows() {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        count += qobject_cast<TfrmProgressWait*>(window) && window->isVisible() ? 1 : 0;
    return count;
}

TfrmLogin* Login(QWidget* modal) {
    return TModalDriver::Expect<TfrmLogin>(modal);
}

} // namespace

// The login tests share one pattern: a settings file of their own, a TForm6 built on it, steps
// queued in a TModalDriver, then FormCreate, which runs the login. A step must be queued before
// the call that opens its window, because that call does not return until the window is closed.
// What a step sees is stored in locals and checked afterwards.
class TestLoginFlow : public QObject {
    Q_OBJECT

private:
    // Empty until initTestCase has found the stack. The tests use it unchecked because Qt Test
    // skips them when initTestCase fails. cleanupTestCase runs even then and has to check.
    std::optional<TMailStack> FStack;
    QTemporaryDir FDir;
    // Numbers the settings directories: the first call of NewSettings uses "1", the next "2". Data
    // rows of one test therefore never see each other's saved names or ports.
    int FRuns = 0;

    // A settings file of its own, pointing at the stack; the user-name file goes beside it.
    QString NewSettings() {
        const QString dir = FDir.filePath(QString::number(++FRuns));
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/settings.conf");
        WriteStackSettings(file, *FStack);
        return file;
    }

    // The callback runs when the program would quit. The domain is the one initTestCase demands of
    // User1, so a name typed without it can be completed to the full account name.
    TForm6Setup Setup(const QString& settings) {
        return {settings, [] { throw TQuitCalled(); }, QStringLiteral("example.test"),
                UnreachableVersionService};
    }

    // Fills in the dialog and presses OK.
    static void Enter(QWidget* modal, const QString& user, const QString& password) {
        // setText replaces whatever the dialog kept from an earlier attempt, so a step need not
        // clear the fields first.
        TfrmLogin* login = Login(modal);
        login->edtUsername->setText(user);
        login->edtPassword->setText(password);
        login->OkButton()->click();
    }

private slots:
    void initTestCase();
    void loginCompletesTheUserName();
    void sharedPassphraseIsToldOnce();
    void failedAttemptsAskAgainWithTheFieldsKept_data();
    void failedAttemptsAskAgainWithTheFieldsKept();
    void cancelEndsTheProgramBeforeTheCallbacksAreBound();
    void userNameFileThatCannotBeWrittenIsOneWarning();
    void newImapServerInOptionsLogsInAgain();
    void optionsKeepThePortAndAFailedConnectionSaysNotConnected();
    void windowStateIsRemembered();
    void optionsFromTheLoginDialogServeTheNextAttempt();
    void smtpLoginFollowsTheSettingsOfTheMoment_data();
    void smtpLoginFollowsTheSettingsOfTheMoment();
    void cleanupTestCase();
};

void TestLoginFlow::initTestCase() {
    QString problem;
    FStack = TMailStack::Required(problem);
    // QFAIL returns from this function, so the line below never reads an empty FStack.
    if (!FStack)
        QFAIL(qPrintable(problem));
    // Tests that type only the part before the @ expect the domain given in Setup to complete it.
    // A stack with another domain would make them fail for an unrelated reason.
    QVERIFY(FStack->User1.endsWith(QStringLiteral("@example.test")));
}

void TestLoginFlow::loginCompletesTheUserName() {
    const QString settings = NewSettings();
    TForm6 form(Setup(settings));
    TModalDriver driver;
    bool emptyAtFirst = false, focusInUserName = false;
    // The initial state is captured before Enter fills the fields, since the dialog has been
    // answered by the time FormCreate returns.
    driver.Then([&](QWidget* modal) {
        TfrmLogin* login = Login(modal);
        emptyAtFirst = login->edtUsername->text().isEmpty() && login->edtPassword->text().isEmpty();
        focusInUserName = login->focusWidget() == login->edtUsername;
        Enter(modal, FStack->User1.section(QLatin1Char('@'), 0, 0), FStack->Password1);
    });
    form.FormCreate();

    QCOMPARE(driver.Seen(), QStringList{QStringLiteral("Stowbox Login")});
    QVERIFY(emptyAtFirst);
    QVERIFY(focusInUserName);
    QCOMPARE(form.LoginUser(), FStack->User1);
    QCOMPARE(form.StatusText(), QStringLiteral("Connected to %1 as %2").arg(FStack->Host, FStack->User1));
    // The completed name is what gets remembered, not the short form that was typed.
    QCOMPARE(TConfig(settings).LoadUserName(), FStack->User1);
    QCOMPARE(form.windowTitle(), QStringLiteral("Ferrowick Stowbox - v1.0.1.27"));
    QVERIFY(form.Progress().Bound());
    QVERIFY(!form.LoggingIn());
    QCOMPARE(form.trvFolders->currentItem(), form.FolderTree().RootNode());
    // The wait window stays up while the tree and the root's files are read, until the window shows.
    QCOMPARE(WaitWindows(), 1);
    form.show();
    QCOMPARE(WaitWindows(), 0);
    QVERIFY(!frmProgressWait);
}

// While the shared default pass phrase is in use, the first login says so, with the way out.
void TestLoginFlow::sharedPassphraseIsToldOnce() {
    const QString settings = NewSettings();
    // Written before FormCreate runs, so the first login already finds the default pass phrase in
    // the settings.
    TConfig(settings).SetContainerPassphrase(BuildSettings::DefaultContainerPassphrase);
    TForm6 form(Setup(settings));
    TModalDriver driver;
    driver.Then([&](QWidget* modal) { Enter(modal, FStack->User1, FStack->Password1); });
    driver.Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("OK")); });
    form.FormCreate();
    QCOMPARE(driver.Unexpected(), QStringList());
    // The login dialog and the notice, in that order.
    QCOMPARE(driver.Seen().size(), 2);
    QVERIFY2(
        driver.Seen().at(1).startsWith(QStringLiteral("Information | Your files are encrypted with the pass "
                                                      "phrase every installation")),
        qPrintable(driver.Seen().at(1)));
    QVERIFY2(driver.Seen().at(1).contains(u"Options > Encryption"), qPrintable(driver.Seen().at(1)));

    // A second login in the same run says nothing more.
    driver.Then([&](QWidget* modal) { Enter(modal, FStack->User1, FStack->Password1); });
    // Only one step is queued for this login. A repeated notice would have no step and would raise
    // the count to 4 instead of 3.
    form.RunLogin();
    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(driver.Seen().size(), 3);
    form.show();
}

// The row's value selects the branches in the test: "password" sends a wrong password to a
// reachable server, "port" sends the right password to a port where nothing listens.
void TestLoginFlow::failedAttemptsAskAgainWithTheFieldsKept_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("wrong password") << "password";
    QTest::newRow("nothing listens on the IMAP port") << "port";
}

// Goes through three login dialogs in one FormCreate call. The first two attempts fail and are
// each followed by an error box; the third succeeds. In the port row the third dialog first opens
// Options to correct the port.
void TestLoginFlow::failedAttemptsAskAgainWithTheFieldsKept() {
    QFETCH(QString, failure);
    const QString settings = NewSettings();
    // Saved beforehand so that the first dialog opens with the name filled in.
    TConfig(settings).SaveUserName(FStack->User1);
    if (failure == u"port")
        TConfig(settings).SetImapPort(1); // refused at once on the loopback

    // The wrong password holds a space and quotes, so it also has to pass through the login
    // command as typed. In the port row the password is right, which leaves the port as the only
    // cause of failure.
    const QString badPassword =
        failure == u"password" ? QStringLiteral("not-the \"password\"") : FStack->Password1;
    // Typed in the second attempt; the third dialog must then show it completed.
    const QString shortName = FStack->User1.section(QLatin1Char('@'), 0, 0);
    TForm6 form(Setup(settings));
    TModalDriver driver;
    QStringList fields;
    // Filled in this order: first dialog, first error box, second dialog, third dialog. The second
    // error box records nothing, so there are four entries.
    QList<int> waitWindows;
    // Called at the start of a step, before it types anything, so that it sees the fields as the
    // flow left them.
    const auto record = [&](QWidget* modal) {
        const TfrmLogin* login = Login(modal);
        fields << login->edtUsername->text() + QLatin1Char('/') + login->edtPassword->text();
        waitWindows << WaitWindows();
    };
    driver.Then([&](QWidget* modal) {
        record(modal);
        // The remembered name is in place, so the password has the focus.
        QCOMPARE(Login(modal)->focusWidget(), Login(modal)->edtPassword);
        Enter(modal, FStack->User1, badPassword);
    });
    driver.Then([&](QWidget* box) {
        waitWindows << WaitWindows();
        TModalDriver::Click(box, QStringLiteral("OK"));
    });
    driver.Then([&](QWidget* modal) {
        record(modal);
        Enter(modal, shortName, badPassword);
    });
    driver.Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("OK")); });
    driver.Then([&](QWidget* modal) {
        record(modal);
        TfrmLogin* login = Login(modal);
        // The click opens Options as a modal dialog inside this step and returns when that dialog
        // closes. The step queued next answers it, and only then do the lines below retry the
        // login.
        if (failure == u"port") {
            // The user fixes the port through Options; this attempt uses it.
            login->OptionsButton()->click();
        }
        // The user name is left alone, so this attempt succeeds only if the dialog kept the
        // completed name.
        login->edtPassword->setText(FStack->Password1);
        login->OkButton()->click();
    });
    // Queued after the third login step because Options opens from within it. In the password row
    // Options never opens, and a queued step would stay pending.
    if (failure == u"port") {
        driver.Then([&](QWidget* modal) {
            auto* options = qobject_cast<TfrmConfig*>(modal);
            // On a failed cast QVERIFY records the failure and returns from this lambda only,
            // before the pointer is used.
            QVERIFY(options);
            options->edtImapPort->setText(QString::number(FStack->ImapsPort));
            options->Button1->click();
        });
    }
    form.FormCreate();

    // Every queued step must have met its window. A flow that ended early would leave some
    // pending.
    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(driver.Unexpected(), QStringList());
    // A refused password keeps the familiar text; a wrong port says what failed.
    const QString error =
        failure == u"port" ? UnreachableError(QStringLiteral("%1:1").arg(FStack->Host)) : LoginError;
    // Five windows in the password row. The port row ends with a sixth, Options, which is listed
    // after the third login dialog because it opens on top of it.
    QStringList seen = {QStringLiteral("Stowbox Login"), error, QStringLiteral("Stowbox Login"), error,
                        QStringLiteral("Stowbox Login")};
    if (failure == u"port")
        seen << QStringLiteral("Stowbox Configuration");
    QCOMPARE(driver.Seen(), seen);
    // Shown again as the user and the flow left them: the name completed, the password as typed.
    QCOMPARE(fields,
             (QStringList{FStack->User1 + QLatin1Char('/'), FStack->User1 + QLatin1Char('/') + badPassword,
                          FStack->User1 + QLatin1Char('/') + badPassword}));
    // One wait window from the first attempt on, however many attempts fail.
    QCOMPARE(waitWindows, (QList<int>{0, 1, 1, 1}));
    QCOMPARE(form.StatusText(), QStringLiteral("Connected to %1 as %2").arg(FStack->Host, FStack->User1));
    QVERIFY(form.Progress().Bound());
}

// The quit callback's exception must leave FormCreate while the form object stays usable, so the
// test can check that nothing of a login has happened: no callbacks bound, no window shown, no
// status text.
void TestLoginFlow::cancelEndsTheProgramBeforeTheCallbacksAreBound() {
    TForm6 form(Setup(NewSettings()));
    TModalDriver driver;
    driver.Then([](QWidget* modal) { Login(modal)->CancelButton()->click(); });
    QVERIFY_THROWS_EXCEPTION(TQuitCalled, form.FormCreate());
    QVERIFY(!form.Progress().Bound());
    QVERIFY(!form.isVisible());
    QVERIFY(!form.LoggingIn());
    // The root node exists without a login; only its children come from the server.
    QCOMPARE(form.FolderTree().RootNode()->childCount(), 0);
    QCOMPARE(WaitWindows(), 0);
    QCOMPARE(form.StatusText(), QString());
}

void TestLoginFlow::userNameFileThatCannotBeWrittenIsOneWarning() {
    const QString settings = NewSettings();
    const QString userNameFile = TConfig(settings).UserNameFilePath();
    // Opening a directory for writing fails for any user, whereas a file without write permission
    // would not stop root.
    QVERIFY(QDir().mkpath(userNameFile)); // a directory where the file should go

    TForm6 form(Setup(settings));
    TModalDriver driver;
    driver.Then([&](QWidget* modal) { Enter(modal, FStack->User1, FStack->Password1); });
    driver.Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("OK")); });
    form.FormCreate();

    QCOMPARE(driver.Unexpected(), QStringList());
    // The login dialog and one warning; a repeated warning would make this 3.
    QCOMPARE(driver.Seen().size(), 2);
    QVERIFY2(driver.Seen().at(1).startsWith(QStringLiteral("Warning | ")), qPrintable(driver.Seen().at(1)));
    // The path is compared with native separators, as the message shows it.
    QVERIFY2(driver.Seen().at(1).contains(QDir::toNativeSeparators(userNameFile)),
             qPrintable(driver.Seen().at(1)));
    // The login stands.
    QCOMPARE(form.StatusText(), QStringLiteral("Connected to %1 as %2").arg(FStack->Host, FStack->User1));
    QVERIFY(form.Progress().Bound());
}

// OK in Options keeps a custom TLS port; a port where nothing listens names itself, points to
// Options and leaves the tree and a "Not connected" status; the next good command reconnects.
void TestLoginFlow::optionsKeepThePortAndAFailedConnectionSaysNotConnected() {
    const QString settings = NewSettings();
    TForm6 form(Setup(settings));
    TModalDriver driver;
    driver.Then([&](QWidget* modal) { Enter(modal, FStack->User1, FStack->Password1); });
    form.FormCreate();
    form.show();
    const QString connected = QStringLiteral("Connected to %1 as %2").arg(FStack->Host, FStack->User1);
    // Queues the step that answers Options, then opens Options at once, so the step is used up
    // when this returns. An empty port presses OK with the loaded value untouched.
    const auto setPort = [&](const QString& port) {
        driver.Then([port](QWidget* modal) {
            auto* options = qobject_cast<TfrmConfig*>(modal);
            QVERIFY(options);
            if (!port.isEmpty())
                options->edtImapPort->setText(port);
            options->Button1->click();
        });
        form.actOptionsExecute();
    };
    const auto refresh = [&] { form.Commands().actRefresh->trigger(); };

    // Accepting the dialog unchanged must store the stack's own port again, not replace it with a
    // default.
    setPort(QString());
    QCOMPARE(TConfig(settings).ImapPort(), FStack->ImapsPort);
    refresh();
    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(form.StatusText(), connected);
    // Kept to show that the failed refresh below does not empty the tree.
    const int folders = form.FolderTree().RootNode()->childCount();

    setPort(QStringLiteral("1"));
    // Queued after setPort has returned, because it is the refresh, not Options, that meets the
    // dead port and opens the box.
    driver.Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("OK")); });
    refresh();
    QCOMPARE(driver.Seen().last(), UnreachableError(FStack->Host + QStringLiteral(":1")));
    QCOMPARE(form.StatusText(), QStringLiteral("Not connected"));
    QCOMPARE(form.FolderTree().RootNode()->childCount(), folders);

    // With the right port back, a plain refresh must reconnect without another login dialog; such
    // a dialog would count as unexpected here.
    setPort(QString::number(FStack->ImapsPort));
    refresh();
    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(form.StatusText(), connected);
    QCOMPARE(driver.Pending(), 0);
}

// Size, split and folder come back on the next run with the same settings.
void TestLoginFlow::windowStateIsRemembered() {
    const QString settings = NewSettings();
    const QString folder = QStringLiteral("_SB/gui-state");
    TModalDriver driver;
    {
        // Destroyed at the end of this block, before the second form is built, so the second run
        // can take the state only from what was saved.
        TForm6 form(Setup(settings));
        driver.Then([&](QWidget* modal) { Enter(modal, FStack->User1, FStack->Password1); });
        form.FormCreate();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A run that stopped before the deletion at the end leaves the folder on the server, where
        // creating it again is not needed.
        if (!form.Storage()->ListFolders().contains(folder))
            form.Storage()->CreateFolder(folder);
        // The folder was created through the engine, past the window, so the tree must be read
        // again before FindFolder can return its node.
        form.Commands().actRefresh->trigger();
        form.resize(700, 450);
        form.Splitter1->setSizes({250, 450});
        form.trvFolders->setCurrentItem(form.FolderTree().FindFolder(folder));
        // close returns false if the window refuses to close, which would leave the first run
        // unfinished.
        QVERIFY(form.close());
    }
    TForm6 again(Setup(settings));
    driver.Then([&](QWidget* modal) { Enter(modal, FStack->User1, FStack->Password1); });
    again.FormCreate();
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(again.size(), QSize(700, 450));
    // Only the left part is compared, since the splitter's handle takes its share of the 700
    // pixels.
    QCOMPARE(again.Splitter1->sizes().value(0), 250);
    QCOMPARE(again.FolderTree().NodeMailboxName(again.trvFolders->currentItem()), folder);
    // Deleted here because the list in cleanupTestCase does not contain this folder.
    again.Storage()->DeleteFolder(folder);
}

// One call to actOptionsExecute leads through three windows: Options with the new server, the
// notice that a login is needed, and a new login dialog. Afterwards the window must be connected
// under the new name with a freshly read tree.
void TestLoginFlow::newImapServerInOptionsLogsInAgain() {
    const QString settings = NewSettings();
    TForm6 form(Setup(settings));
    TModalDriver driver;
    driver.Then([&](QWidget* modal) { Enter(modal, FStack->User1, FStack->Password1); });
    form.FormCreate();
    form.show();

    // Another name of the same server, one its certificate also carries.
    const QString newServer = QStringLiteral("localhost");
    TStorageEngine& engine = *form.Storage();
    // When created here, the folder is newer than the tree read at the first login, so finding it
    // in the tree later shows that the tree was read again.
    if (!engine.ListFolders().contains(QStringLiteral("_SB/gui-relogin")))
        engine.CreateFolder(QStringLiteral("_SB/gui-relogin"));
    driver.Then([&](QWidget* modal) {
        auto* options = qobject_cast<TfrmConfig*>(modal);
        QVERIFY(options);
        // Selecting the text first makes the typed name replace the old one, as it would for a
        // user.
        options->edtImapServer->selectAll();
        QTest::keyClicks(options->edtImapServer, newServer);
        // Loading shows the stored port, the stack's own.
        QCOMPARE(options->edtImapPort->text(), QString::number(FStack->ImapsPort));
        options->edtImapPort->setText(QString::number(FStack->ImapsPort));
        options->Button1->click();
    });
    driver.Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("OK")); });
    bool freshDialog = false;
    driver.Then([&](QWidget* modal) {
        // A new dialog: the remembered name, an empty password.
        freshDialog =
            Login(modal)->edtUsername->text() == FStack->User1 && Login(modal)->edtPassword->text().isEmpty();
        Login(modal)->edtPassword->setText(FStack->Password1);
        Login(modal)->OkButton()->click();
    });
    form.actOptionsExecute();
    // Goes through the engine and not the window, so the item stays in the tree for the search
    // below.
    engine.DeleteFolder(QStringLiteral("_SB/gui-relogin"));

    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(driver.Seen(),
             (QStringList{QStringLiteral("Stowbox Login"), QStringLiteral("Stowbox Configuration"),
                          QStringLiteral("Information | New options require a new login."),
                          QStringLiteral("Stowbox Login")}));
    QVERIFY(freshDialog);
    QCOMPARE(form.StatusText(), QStringLiteral("Connected to %1 as %2").arg(newServer, FStack->User1));
    QCOMPARE(WaitWindows(), 0);
    // The tree was read again after the new login.
    bool found = false;
    // Nodes carry only the last part of the name: "_SB/gui-relogin" appears directly under the
    // root as "gui-relogin".
    for (int i = 0; i < form.FolderTree().RootNode()->childCount(); ++i)
        found = found || form.FolderTree().RootNode()->child(i)->text(0) == u"gui-relogin";
    QVERIFY(found);
    QCOMPARE(TConfig(settings).ImapServer(), newServer);
}

// The first attempt fails because of the server address. The second dialog opens Options, takes
// the corrected server and logs in with the fields it kept, so no further login dialog may appear.
void TestLoginFlow::optionsFromTheLoginDialogServeTheNextAttempt() {
    const QString settings = NewSettings();
    // Loopback, but not where the servers listen (nor a name their certificate carries).
    TConfig(settings).SetImapServer(QStringLiteral("::1"));
    TForm6 form(Setup(settings));
    TModalDriver driver;
    driver.Then([&](QWidget* modal) { Enter(modal, FStack->User1, FStack->Password1); });
    driver.Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("OK")); });
    driver.Then([&](QWidget* modal) {
        Login(modal)->OptionsButton()->click();
        // Back in the same dialog with its fields unchanged; this attempt uses the new server.
        Login(modal)->OkButton()->click();
    });
    // Runs while the OptionsButton click of the step above is still waiting, and supplies the
    // server that step's OK then uses.
    driver.Then([&](QWidget* modal) {
        auto* options = qobject_cast<TfrmConfig*>(modal);
        QVERIFY(options);
        options->edtImapServer->selectAll();
        QTest::keyClicks(options->edtImapServer, FStack->Host);
        options->edtImapPort->setText(QString::number(FStack->ImapsPort));
        options->Button1->click();
    });
    form.FormCreate();

    QCOMPARE(driver.Pending(), 0);
    // No message and no second login from inside the first.
    QCOMPARE(driver.Seen(),
             (QStringList{QStringLiteral("Stowbox Login"),
                          UnreachableError(QStringLiteral("::1:%1").arg(FStack->ImapsPort)),
                          QStringLiteral("Stowbox Login"), QStringLiteral("Stowbox Configuration")}));
    QCOMPARE(form.StatusText(), QStringLiteral("Connected to %1 as %2").arg(FStack->Host, FStack->User1));
}

void TestLoginFlow::smtpLoginFollowsTheSettingsOfTheMoment_data() {
    QTest::addColumn<bool>("requiresLogin");
    QTest::addColumn<bool>("reuse");
    QTest::addColumn<QString>("smtpUser"); // "bob" stands for the stack's second account
    QTest::addColumn<QString>("smtpPassword");
    // The expected result: true if the upload goes through and the file is listed, false if it
    // ends in an error.
    QTest::addColumn<bool>("sent");

    QTest::newRow("login's credentials reused") << true << true << ""
                                                << "" << true;
    // The server would refuse this stored login, so a successful upload shows that it was not
    // used.
    QTest::newRow("stored SMTP login ignored while reusing") << true << true << "nobody"
                                                             << "nothing" << true;
    QTest::newRow("own SMTP login") << true << false << "bob"
                                    << "bob" << true;
    // The password is distinctive so that the test can look for it in the error text.
    QTest::newRow("own SMTP login, wrong password") << true << false << "bob"
                                                    << "Wrong-Smtp-Pw" << false;
    // The submission port insists on a login.
    QTest::newRow("no SMTP login") << false << true << "bob"
                                   << "bob" << false;
}

// Logs in with the IMAP account, changes the SMTP settings afterwards and uploads a file. An error
// and the file's presence in the list must both agree with the row's expected result.
void TestLoginFlow::smtpLoginFollowsTheSettingsOfTheMoment() {
    QFETCH(bool, requiresLogin);
    QFETCH(bool, reuse);
    QFETCH(QString, smtpUser);
    QFETCH(QString, smtpPassword);
    QFETCH(bool, sent);
    // The second account is known only from the stack, so the rows hold a marker that is replaced
    // here. Other values, such as the wrong password, pass through unchanged.
    if (smtpUser == u"bob")
        smtpUser = FStack->User2;
    if (smtpPassword == u"bob")
        smtpPassword = FStack->Password2;

    const QString settings = NewSettings();
    TForm6 form(Setup(settings));
    TModalDriver driver;
    driver.Then([&](QWidget* modal) { Enter(modal, FStack->User1, FStack->Password1); });
    form.FormCreate();
    const QString folder = QStringLiteral("_SB/gui-smtp");
    if (!form.Storage()->ListFolders().contains(folder))
        form.Storage()->CreateFolder(folder);
    // The folder may be newer than the tree, so its node is added directly instead of reading the
    // tree again.
    form.trvFolders->setCurrentItem(form.FolderTree().AddFolderPath(form.FolderTree().RootNode(), folder));

    // Changed after the login: the settings count as they are when they are handed over.
    TConfig config(settings);
    config.SetSMTPRequiresLogin(requiresLogin);
    config.SetSMTPReuseCredentials(reuse);
    config.SetSMTPUser(smtpUser);
    config.SetSMTPPassword(smtpPassword);
    // Hands the values just stored to the running window, which logged in before they were
    // changed.
    form.ApplySettings(false);

    QTemporaryDir dir;
    // Named after the row, so "own SMTP login" gives "smtp-own-SMTP-login.txt". The folder is kept
    // between rows, and a shared name would let a file from an earlier row pass for this one's.
    const QString path =
        dir.filePath(QStringLiteral("smtp-%1.txt").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    QFile file(path);
    // "stored" is six bytes long, so a short write fails here and not later as a wrong upload.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("stored") == 6);
    file.close();
    QString error;
    // Caught in both cases, so that rows expecting a failure and rows expecting success go through
    // the same checks below.
    try {
        form.UploadToSelectedFolder({path});
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    QVERIFY2(error.isEmpty() == sent, qPrintable(error));
    // An error text must not reveal the password. An empty password is exempt because every string
    // contains the empty string.
    QVERIFY2(!error.contains(smtpPassword) || smtpPassword.isEmpty(), qPrintable(error));
    bool listed = false;
    for (int i = 0; i < form.lstFiles->topLevelItemCount(); ++i)
        listed = listed || form.lstFiles->topLevelItem(i)->text(0) == QFileInfo(path).fileName();
    QCOMPARE(listed, sent);
}

void TestLoginFlow::cleanupTestCase() {
    // Reached without a stack when initTestCase has failed; there is nothing to remove then.
    if (!FStack)
        return;
    // The tests' forms and their engines are gone by now, so a separate engine makes its own
    // connection.
    TStorageEngine engine;
    TStorageOptions options;
    options.CaFile = FStack->CaFile;
    engine.SetOptions(options);
    engine.Configure(false, true, FStack->Host, FStack->User1, FStack->Password1, FStack->Host, QString(),
                     QString(), FStack->ImapsPort, FStack->SubmissionPort, true);
    // The upload folder serves all the rows and is removed once at the end. The other one is
    // normally deleted by its own test and is still present only if that test stopped early, hence
    // the check before each deletion.
    for (const QString& folder : {QStringLiteral("_SB/gui-smtp"), QStringLiteral("_SB/gui-relogin")}) {
        if (engine.ListFolders().contains(folder))
            engine.DeleteFolder(folder);
    }
}

QTEST_MAIN(TestLoginFlow)
#include "tst_loginflow.moc"
