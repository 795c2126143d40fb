// The options dialog: loading and saving in their fixed orders, its three handlers, and when the
// Options command asks for a new login. No mail server is needed.
#include "BuildSettings.h"
#include "TModalDriver.h"
#include "TStackConfig.h"
#include "settings/EConfigError.h"
#include "settings/UConfig.h"
#include "ui/MainForm.h"
#include "ui/TMainCommands.h"
#include "ui/UfrmConfig.h"
#include "ui/UfrmLogin.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Loads settings into the options dialog, works its widgets, saves them and compares the result
// with what was expected. TStored holds the server settings as the config keeps them and TShown
// what the dialog displays, so a single comparison covers a whole state, and the Describe
// functions print either one when a comparison fails. Tests with a _data partner run once for each
// row of its table. The last test drives the main window with scripted dialog answers; there the
// quit callback throws the empty struct below, so that a cancelled login ends the call as an
// exception.
struct TQuitCalled {};

// The brace initialisers in the rows and in ReadFrom go by position, so the order of the fields
// matters. In {"smtp.example", 25, false, true, false} the three flags are TLS off, login on and
// reuse off; swapping two of them would still compile.
struct TStored {
    QString ImapServer;
    int ImapPort;
    bool ImapSSL;
    QString SMTPServer;
    int SMTPPort;
    bool SMTPTLS;
    bool SMTPRequiresLogin;
    bool SMTPReuseCredentials;
    QString SMTPUser;
    QString SMTPPassword;

    // Writes the SMTP user and password even when reuse is on, which lets a row set up a state
    // that the dialog itself would not save.
    void WriteTo(TConfig& config) const {
        config.SetImapServer(ImapServer);
        config.SetImapPort(ImapPort);
        config.SetImapSSL(ImapSSL);
        config.SetSMTPServer(SMTPServer);
        config.SetSMTPPort(SMTPPort);
        config.SetSMTPTLS(SMTPTLS);
        config.SetSMTPRequiresLogin(SMTPRequiresLogin);
        config.SetSMTPReuseCredentials(SMTPReuseCredentials);
        config.SetSMTPUser(SMTPUser);
        config.SetSMTPPassword(SMTPPassword);
    }

    // The values must stand in the order of the fields: neighbouring flags have the same type, so
    // the compiler would not notice a swap.
    static TStored ReadFrom(const TConfig& config) {
        return {config.ImapServer(),        config.ImapPort(),
                config.ImapSSL(),           config.SMTPServer(),
                config.SMTPPort(),          config.SMTPTLS(),
                config.SMTPRequiresLogin(), config.SMTPReuseCredentials(),
                config.SMTPUser(),          config.SMTPPassword()};
    }

    // The defaulted comparison covers each field, so a field added later is compared without a
    // change here.
    bool operator==(const TStored&) const = default;
};

// What the dialog shows after loading.
struct TShown {
    // Kept as text, so that the comparison sees exactly what stands in the field.
    QString ImapPort;
    bool ImapSSL;
    bool Login;
    // Separate from the tick itself, because the reuse box can be ticked and greyed out at once,
    // as in the row "login unchecked, reuse checked".
    bool ReuseEnabled;
    bool Reuse;
    bool CredentialsEnabled; // user and password fields and their labels
    QString SMTPUser;
    QString SMTPPassword;

    bool operator==(const TShown&) const = default;
};

TShown Shown(const TfrmConfig& dialog) {
    // One flag stands for four widgets, so a disagreement among them ends the run. QVERIFY cannot
    // be used for that here: it returns without a value, and this function returns a struct.
    const bool credentials = dialog.edtSMTPUser->isEnabled();
    // The four always move together.
    if (dialog.edtSMTPPassword->isEnabled() != credentials ||
        dialog.lblSMTPUser->isEnabled() != credentials || dialog.lblSMTPPassword->isEnabled() != credentials)
        qFatal("the credential controls disagree");
    return {dialog.edtImapPort->text(),
            dialog.chkImapSSL->isChecked(),
            dialog.chkSMTPLogin->isChecked(),
            dialog.chkSMTPReuseCredentials->isEnabled(),
            dialog.chkSMTPReuseCredentials->isChecked(),
            credentials,
            dialog.edtSMTPUser->text(),
            dialog.edtSMTPPassword->text()};
}

// QTest::toString allocates the text, and QtTest frees it after printing. User and password go in
// with one arg call, so a "%1" inside the user name is not taken for a place to fill.
char* Describe(const TShown& s) {
    return QTest::toString(
        QStringLiteral("port %1 ssl %2 login %3 reuse %4/%5 credentials %6 user \"%7\" password \"%8\"")
            .arg(s.ImapPort)
            .arg(s.ImapSSL)
            .arg(s.Login)
            .arg(s.ReuseEnabled)
            .arg(s.Reuse)
            .arg(s.CredentialsEnabled)
            .arg(s.SMTPUser, s.SMTPPassword));
}

// QString reads "%10" as place ten and not as place one followed by a zero, so ten values fit in
// one pattern.
char* Describe(const TStored& s) {
    return QTest::toString(
        QStringLiteral("%1:%2 ssl %3, %4:%5 tls %6, login %7 reuse %8 user \"%9\" password \"%10\"")
            .arg(s.ImapServer)
            .arg(s.ImapPort)
            .arg(s.ImapSSL)
            .arg(s.SMTPServer)
            .arg(s.SMTPPort)
            .arg(s.SMTPTLS)
            .arg(s.SMTPRequiresLogin)
            .arg(s.SMTPReuseCredentials)
            .arg(s.SMTPUser, s.SMTPPassword));
}

} // namespace

// Lets the structs travel through the data tables as variants. The macro has to stand at global
// scope, outside the unnamed namespace that holds the types.
Q_DECLARE_METATYPE(TStored)
Q_DECLARE_METATYPE(TShown)

namespace QTest {
// Has to be declared before the first QCOMPARE on the type, since a specialisation may not follow
// its first use.
template <> char* toString(const TShown& s) {
    return Describe(s);
}
template <> char* toString(const TStored& s) {
    return Describe(s);
}
} // namespace QTest

class TestOptionsDialog : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    int FFiles = 0;

    // Only makes a name, settings-1.conf for the first call, and creates no file. A test or row
    // that asks for a name therefore starts without stored settings.
    QString NewSettingsFile() { return FDir.filePath(QStringLiteral("settings-%1.conf").arg(++FFiles)); }

private slots:
    void loadAndConfirm_data();
    void loadAndConfirm();
    void handlersKeepControlsConsistent();
    void badPortStopsSavingAtItsStep_data();
    void badPortStopsSavingAtItsStep();
    void geometryAndOrder();
    void encryptionIsLoadedAndSaved_data();
    void encryptionIsLoadedAndSaved();
    void uploadMethodIsLoadedAndSaved();
    void passphrasesThatDifferKeepTheDialogOpen();
    void messageSizeIsLoadedAndSaved();
    void messageSizeInUnits_data();
    void messageSizeInUnits();
    void optionsCommand_data();
    void optionsCommand();
};

void TestOptionsDialog::loadAndConfirm_data() {
    QTest::addColumn<TStored>("stored");
    QTest::addColumn<TShown>("shown");
    QTest::addColumn<TStored>("saved"); // after OK without changes

    // Reuse is on, so the user and password fields are disabled although the SMTP login is
    // required.
    const TStored defaults{"imap.example", 993, true, "smtp.example", 587, true, true, true, "", ""};
    QTest::newRow("defaults") << defaults << TShown{"993", true, true, true, true, false, "", ""} << defaults;

    TStored ssl995 = defaults;
    ssl995.ImapPort = 995;
    QTest::newRow("SSL with port 995 shows and keeps 995")
        << ssl995 << TShown{"995", true, true, true, true, false, "", ""} << ssl995;

    // 143 is the port that ticking the SSL box by hand turns into 993. Loading ticks the same box,
    // and this row shows that loading leaves the port alone.
    TStored ssl143 = defaults;
    ssl143.ImapPort = 143;
    QTest::newRow("SSL with port 143 keeps 143")
        << ssl143 << TShown{"143", true, true, true, true, false, "", ""} << ssl143;

    // Login on and reuse off is the one combination in this table that enables the user and
    // password fields.
    TStored plain{"imap.example", 1143, false, "smtp.example", 25, false, true, false, "smtpuser", "s3cret"};
    QTest::newRow("no SSL keeps the stored port, own SMTP login")
        << plain << TShown{"1143", false, true, true, false, true, "smtpuser", "s3cret"} << plain;

    // The config holds both the reuse flag and a user of its own. Loading shows the two fields
    // empty, so confirming without a change also removes "smtpuser" and "s3cret" from the
    // settings.
    TStored reuseWithUser = plain;
    reuseWithUser.SMTPReuseCredentials = true;
    TStored reuseSaved = reuseWithUser;
    reuseSaved.SMTPUser.clear();
    reuseSaved.SMTPPassword.clear();
    QTest::newRow("reused credentials empty the SMTP user and password")
        << reuseWithUser << TShown{"1143", false, true, true, true, false, "", ""} << reuseSaved;

    // The fields are greyed out but keep their text, so the stored user and password survive a
    // save.
    TStored noLogin = plain;
    noLogin.SMTPRequiresLogin = false;
    QTest::newRow("login unchecked disables the group whatever the user")
        << noLogin << TShown{"1143", false, false, false, false, false, "smtpuser", "s3cret"} << noLogin;

    TStored noLoginNoUser = noLogin;
    noLoginNoUser.SMTPUser.clear();
    noLoginNoUser.SMTPPassword.clear();
    QTest::newRow("login unchecked, no SMTP user")
        << noLoginNoUser << TShown{"1143", false, false, false, false, false, "", ""} << noLoginNoUser;

    // Reuse empties the two fields even while the login box disables the whole group, so the saved
    // row loses them here too.
    TStored noLoginReuse = noLogin;
    noLoginReuse.SMTPReuseCredentials = true;
    TStored noLoginReuseSaved = noLoginReuse;
    noLoginReuseSaved.SMTPUser.clear();
    noLoginReuseSaved.SMTPPassword.clear();
    QTest::newRow("login unchecked, reuse checked")
        << noLoginReuse << TShown{"1143", false, false, false, true, false, "", ""} << noLoginReuseSaved;
}

// Runs one row: writes the settings, loads them, compares the display, saves without a change and
// reads the settings back. The fields that TShown leaves out are compared with the stored values
// directly.
void TestOptionsDialog::loadAndConfirm() {
    QFETCH(TStored, stored);
    QFETCH(TShown, shown);
    QFETCH(TStored, saved);

    TConfig config(NewSettingsFile());
    stored.WriteTo(config);
    TfrmConfig dialog;
    dialog.LoadFrom(config);
    QCOMPARE(dialog.edtImapServer->text(), stored.ImapServer);
    QCOMPARE(dialog.edtSMTPServer->text(), stored.SMTPServer);
    QCOMPARE(dialog.edtSMTPPort->text(), QString::number(stored.SMTPPort));
    QCOMPARE(dialog.chkSMTPTLS->isChecked(), stored.SMTPTLS);
    QCOMPARE(Shown(dialog), shown);
    // Loading fills the server field, which must not count as an edit: an edited server is what
    // makes the Options command ask for a new login.
    QVERIFY(!dialog.ImapServerEdited());

    dialog.SaveTo(config);
    QCOMPARE(TStored::ReadFrom(config), saved);
}

// A single dialog goes through the whole sequence, and each step starts from the state the one
// before left, so the steps cannot be reordered or taken out singly.
void TestOptionsDialog::handlersKeepControlsConsistent() {
    TConfig config(NewSettingsFile());
    TStored{"imap.example", 1143, false, "smtp.example", 587, true, true, true, "", ""}.WriteTo(config);
    TfrmConfig dialog;
    dialog.LoadFrom(config);
    QCOMPARE(dialog.edtImapPort->text(), QStringLiteral("1143"));
    // A port of the user's own stays whatever the box says; only the standard two follow it.
    dialog.chkImapSSL->click();
    QCOMPARE(dialog.edtImapPort->text(), QStringLiteral("1143"));
    dialog.chkImapSSL->click();
    QCOMPARE(dialog.edtImapPort->text(), QStringLiteral("1143"));
    // With 143 in the field the box moves the port in both directions: ticking gives 993,
    // unticking gives 143 again.
    dialog.edtImapPort->setText(QStringLiteral("143"));
    dialog.chkImapSSL->click();
    QCOMPARE(dialog.edtImapPort->text(), QStringLiteral("993"));
    dialog.chkImapSSL->click();
    QCOMPARE(dialog.edtImapPort->text(), QStringLiteral("143"));

    // Unchecking reuse enables the user and password fields, still empty.
    dialog.chkSMTPReuseCredentials->click();
    QCOMPARE(Shown(dialog), (TShown{"143", false, true, true, false, true, "", ""}));
    // Typed so that there is something to lose: ticking reuse again empties and disables both
    // fields, and "u" and "p" are gone.
    dialog.edtSMTPUser->setText(QStringLiteral("u"));
    dialog.edtSMTPPassword->setText(QStringLiteral("p"));
    dialog.chkSMTPReuseCredentials->click();
    QCOMPARE(Shown(dialog), (TShown{"143", false, true, true, true, false, "", ""}));

    // The login box looks at nothing else: checking it enables the fields even while reuse is on.
    dialog.chkSMTPLogin->click();
    // Unticking the login disables the reuse box but leaves its tick in place.
    QCOMPARE(Shown(dialog), (TShown{"143", false, false, false, true, false, "", ""}));
    dialog.chkSMTPLogin->click();
    // This state differs from what loading gives: with login and reuse both on, loading leaves the
    // user and password fields disabled, as in the defaults row.
    QCOMPARE(Shown(dialog), (TShown{"143", false, true, true, true, true, "", ""}));

    // Only typing marks the server as edited.
    dialog.edtImapServer->setText(QStringLiteral("other.example"));
    QVERIFY(!dialog.ImapServerEdited());
    // Key events make the line edit send textEdited, while setText sends only textChanged, so the
    // keys stand for a user typing.
    QTest::keyClicks(dialog.edtImapServer, QStringLiteral("x"));
    QVERIFY(dialog.ImapServerEdited());
}

void TestOptionsDialog::badPortStopsSavingAtItsStep_data() {
    QTest::addColumn<QString>("imapPort");
    QTest::addColumn<QString>("smtpPort");
    QTest::addColumn<int>("savedSteps"); // how many of the ten values got the new text

    // The server is written first, then "99x" stops the save at the IMAP port, so one value is
    // new.
    QTest::newRow("bad IMAP port") << "99x"
                                   << "2525" << 1;
    // An empty port is no number either. Server, IMAP port and SMTP server are already written by
    // then, which makes three new values, and the SMTP port stays at 25.
    QTest::newRow("bad SMTP port") << "1993"
                                   << "" << 3;
    QTest::newRow("both ports good") << "1993"
                                     << "2525" << 10;
}

void TestOptionsDialog::badPortStopsSavingAtItsStep() {
    QFETCH(QString, imapPort);
    QFETCH(QString, smtpPort);
    QFETCH(int, savedSteps);

    // Each value except the reuse flag differs from the one entered below, so the saved settings
    // show how far the save came.
    const TStored before{"old.imap", 143, false, "old.smtp", 25, false, false, false, "olduser", "oldpass"};
    TConfig config(NewSettingsFile());
    before.WriteTo(config);
    TfrmConfig dialog;
    dialog.LoadFrom(config);
    dialog.edtImapServer->setText(QStringLiteral("new.imap"));
    dialog.edtSMTPServer->setText(QStringLiteral("new.smtp"));
    dialog.chkImapSSL->setChecked(true);
    dialog.chkSMTPTLS->setChecked(true);
    dialog.chkSMTPLogin->setChecked(true);
    dialog.chkSMTPReuseCredentials->setChecked(false);
    dialog.edtSMTPUser->setText(QStringLiteral("newuser"));
    dialog.edtSMTPPassword->setText(QStringLiteral("Top-Secret-Pw"));
    // The ports are set after the boxes, because the SSL box can change the IMAP port. Likewise
    // the user and password above follow the reuse box, which empties them when ticked.
    dialog.edtImapPort->setText(imapPort);
    dialog.edtSMTPPort->setText(smtpPort);

    // The saving order, each step with the value it writes.
    const std::function<void(TStored&)> steps[] = {
        [](TStored& s) { s.ImapServer = QStringLiteral("new.imap"); },
        [](TStored& s) { s.ImapPort = 1993; },
        [](TStored& s) { s.SMTPServer = QStringLiteral("new.smtp"); },
        [](TStored& s) { s.SMTPPort = 2525; },
        [](TStored& s) { s.ImapSSL = true; },
        [](TStored& s) { s.SMTPTLS = true; },
        [](TStored& s) { s.SMTPReuseCredentials = false; },
        [](TStored& s) { s.SMTPRequiresLogin = true; },
        [](TStored& s) { s.SMTPUser = QStringLiteral("newuser"); },
        [](TStored& s) { s.SMTPPassword = QStringLiteral("Top-Secret-Pw"); },
    };
    // Replays the first steps on the old values. With three steps the result is new.imap, 1993 and
    // new.smtp, with everything from the SMTP port on still old.
    TStored expected = before;
    for (int i = 0; i < savedSteps; ++i)
        steps[i](expected);

    QString error;
    // The exception is caught here so that the settings can be compared after a save that broke
    // off.
    try {
        dialog.SaveTo(config);
    } catch (const EConfigError& e) {
        error = QString::fromUtf8(e.what());
    }
    // Saving is not all or nothing: what was written before the bad port stays written.
    QCOMPARE(TStored::ReadFrom(config), expected);
    if (savedSteps < 10) {
        // One saved step means that the IMAP port was refused, three that the SMTP port was. The
        // message quotes that text, so the empty port gives "'' is not a valid integer value".
        const QString bad = savedSteps == 1 ? imapPort : smtpPort;
        QCOMPARE(error, QStringLiteral("'%1' is not a valid integer value").arg(bad));
        // The password is in the dialog at this moment and must not get into a text that is shown
        // to the user.
        QVERIFY(!error.contains(QStringLiteral("Top-Secret-Pw")));
    } else {
        QCOMPARE(error, QString());
    }
}

// Four tabs, the labels of a page aligned alike, and the keys walking each page's fields in
// reading order before the buttons.
void TestOptionsDialog::geometryAndOrder() {
    TfrmConfig dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Stowbox Configuration"));
    QStringList tabs;
    for (int i = 0; i < dialog.pgcOptions->count(); ++i)
        tabs << dialog.pgcOptions->tabText(i);
    QCOMPARE(tabs, (QStringList{"Server", "Sign-in", "Encryption", "Uploads"}));
    QCOMPARE(dialog.pgcOptions->widget(2), dialog.tabEncryption);
    // The labels get their final geometry from the layout, so the window must be up before heights
    // and edges are measured.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // No longer one tall column: every page fits a small screen.
    QVERIFY2(dialog.height() < 480, qPrintable(QString::number(dialog.height())));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    const auto labelsRightEdge = [](const QList<QLabel*>& labels) {
        QList<int> edges;
        for (const QLabel* label : labels)
            edges << label->geometry().right();
        return edges;
    };
    // Compares the four right edges with the first one repeated four times, so a single label out
    // of line fails. geometry() is relative to the parent widget, so this works for labels on the
    // same page.
    QCOMPARE(labelsRightEdge({dialog.Label1, dialog.Label2, dialog.Label4, dialog.Label5}),
             QList<int>(4, dialog.Label1->geometry().right()));
    QCOMPARE(dialog.edtSMTPPassword->echoMode(), QLineEdit::Password);
    QVERIFY(dialog.Button1->isDefault());
    // The creation states before loading.
    QVERIFY(!dialog.chkImapSSL->isChecked() && !dialog.chkSMTPTLS->isChecked() &&
            dialog.chkSMTPLogin->isChecked());

    // The expected order, page by page and then the two buttons. The walk below passes over a
    // widget that is not listed here, so a new field is checked only once it has been added at its
    // place.
    const QList<QWidget*> order = {dialog.pgcOptions,
                                   dialog.edtImapServer,
                                   dialog.edtImapPort,
                                   dialog.chkImapSSL,
                                   dialog.edtSMTPServer,
                                   dialog.edtSMTPPort,
                                   dialog.chkSMTPTLS,
                                   dialog.chkSMTPLogin,
                                   dialog.chkSMTPReuseCredentials,
                                   dialog.edtSMTPUser,
                                   dialog.edtSMTPPassword,
                                   dialog.cboAuthMethod,
                                   dialog.cboOAuthProvider,
                                   dialog.edtOAuthClientId,
                                   dialog.chkSignOut,
                                   dialog.edtPassphrase,
                                   dialog.edtPassphraseAgain,
                                   dialog.cboContainerFormat,
                                   dialog.cboUploadMethod,
                                   dialog.edtMaxMessageSize,
                                   dialog.chkNotifyTransfers,
                                   dialog.Button1,
                                   dialog.Button2};
    // The focus chain also passes widgets that take no focus (labels, the group box).
    QList<QWidget*> tabOrder;
    QWidget* widget = order.first();
    // The focus chain is a ring that starts and ends at the tab widget, so the condition has to
    // come after the first step. The chain also holds the widgets on hidden pages, so one round
    // covers all four tabs.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && order.contains(widget))
            tabOrder << widget;
        widget = widget->nextInFocusChain();
    } while (widget != order.first());
    QCOMPARE(tabOrder, order);
}

void TestOptionsDialog::encryptionIsLoadedAndSaved_data() {
    QTest::addColumn<QString>("typed"); // in both fields
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("passphrase"); // stored afterwards
    QTest::newRow("nothing typed keeps the phrase") << QString() << 2 << QByteArray("stored phrase");
    // The umlaut takes two bytes in UTF-8, so the row also checks the encoding in which the phrase
    // is stored.
    QTest::newRow("a new phrase") << QStringLiteral("new phräse") << 1 << QByteArray("new phräse");
}

// Loads the same dialog twice: first from an empty config, which shows format 1 and the shared
// phrase, then with a phrase and format 2 stored. The second load must replace what the first one
// displayed.
void TestOptionsDialog::encryptionIsLoadedAndSaved() {
    QFETCH(QString, typed);
    QFETCH(int, format);
    QFETCH(QByteArray, passphrase);
    TConfig config(NewSettingsFile());
    TfrmConfig dialog;
    dialog.LoadFrom(config);
    QVERIFY(dialog.lblPassphraseWarning->isHidden());
    QCOMPARE(dialog.cboContainerFormat->currentData().toInt(), 1);
    QCOMPARE(dialog.edtPassphrase->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.edtPassphraseAgain->echoMode(), QLineEdit::Password);
    QVERIFY(dialog.lblPassphraseNote->text().contains(u"cannot be recovered without"));
    QCOMPARE(dialog.edtPassphrase->placeholderText(), QStringLiteral("shared by everyone"));

    config.SetContainerPassphrase("stored phrase");
    config.SetContainerFormat(2);
    dialog.LoadFrom(config);
    QCOMPARE(dialog.cboContainerFormat->currentData().toInt(), 2);
    QCOMPARE(dialog.edtPassphrase->text(), QString()); // never shown
    QCOMPARE(dialog.edtPassphrase->placeholderText(), QStringLiteral("your own, kept"));

    // Typing nothing means keeping the stored phrase, so with the empty row the warning stays
    // hidden and no re-encryption is requested.
    dialog.edtPassphrase->setText(typed);
    dialog.edtPassphraseAgain->setText(typed);
    // A new pass phrase shows what it does to files stored under the old one, and offers to store
    // them again, which writes format 2 from then on.
    QCOMPARE(dialog.lblPassphraseWarning->isHidden(), typed.isEmpty());
    QVERIFY(dialog.lblPassphraseWarning->text().contains(u"format 1"));
    QCOMPARE(dialog.ReencryptRequested(), !typed.isEmpty());
    if (!typed.isEmpty())
        QCOMPARE(dialog.cboContainerFormat->currentData().toInt(), 2);
    dialog.cboContainerFormat->setCurrentIndex(dialog.cboContainerFormat->findData(format));
    dialog.SaveTo(config);
    // Format 1 chosen by hand is overruled while the re-encryption is ticked.
    QCOMPARE(config.ContainerFormat(), dialog.ReencryptRequested() ? 2 : format);
    QCOMPARE(config.ContainerPassphrase(), passphrase);
    // Without the tick the chosen format counts again. In the row with a new phrase the save above
    // wrote 2 and this one writes 1; in the other row both write 2.
    dialog.chkReencrypt->setChecked(false);
    dialog.SaveTo(config);
    QCOMPARE(config.ContainerFormat(), format);
}

void TestOptionsDialog::uploadMethodIsLoadedAndSaved() {
    TConfig config(NewSettingsFile());
    TfrmConfig dialog;
    dialog.LoadFrom(config);
    QCOMPARE(dialog.cboUploadMethod->currentData().toString(), QStringLiteral("smtp"));
    QVERIFY(dialog.lblUploadMethodNote->text().contains(u"limits sending"));
    QVERIFY(dialog.chkNotifyTransfers->isChecked()); // notices are on until turned off
    dialog.cboUploadMethod->setCurrentIndex(dialog.cboUploadMethod->findData(QStringLiteral("append")));
    dialog.chkNotifyTransfers->setChecked(false);
    dialog.SaveTo(config);
    QCOMPARE(config.UploadMethod(), QStringLiteral("append"));
    QVERIFY(!config.NotifyTransfers());
    // A second dialog starts without the first one's widget states, so what it shows must come
    // from the config.
    TfrmConfig again;
    again.LoadFrom(config);
    QCOMPARE(again.cboUploadMethod->currentText(), QStringLiteral("IMAP APPEND"));
    QVERIFY(!again.chkNotifyTransfers->isChecked());
}

// The setting in its field, the limit in use beside it, readable with the bytes in its tooltip; a
// field that is no size saves nothing.
void TestOptionsDialog::messageSizeIsLoadedAndSaved() {
    TConfig config(NewSettingsFile());
    TfrmConfig dialog;
    dialog.LoadFrom(config);
    QCOMPARE(dialog.edtMaxMessageSize->text(), QString());
    QCOMPARE(dialog.edtMaxMessageSize->placeholderText(), QStringLiteral("No limit"));
    QCOMPARE(dialog.lblMessageLimit->text(), QStringLiteral("In use: known after the login"));
    // The first text goes to the label and the second to its tooltip, each with "In use: " put in
    // front. Both name the same limit: 35874385 / 1048576 is about 34.2.
    dialog.SetMessageLimitText(QStringLiteral("34.2 MiB (the SMTP server's SIZE)"),
                               QStringLiteral("35874385 bytes (the SMTP server's SIZE)"));
    QCOMPARE(dialog.lblMessageLimit->text(), QStringLiteral("In use: 34.2 MiB (the SMTP server's SIZE)"));
    QCOMPARE(dialog.lblMessageLimit->toolTip(),
             QStringLiteral("In use: 35874385 bytes (the SMTP server's SIZE)"));

    // The spaces around the size are accepted. 25 MiB is 25 * 1048576 = 26214400 bytes, written
    // below as 25 << 20, and loading it again shows the text without the spaces.
    dialog.edtMaxMessageSize->setText(QStringLiteral(" 25 MiB "));
    dialog.SaveTo(config);
    QCOMPARE(config.MaxMessageSize(), 25 << 20);
    dialog.LoadFrom(config);
    QCOMPARE(dialog.edtMaxMessageSize->text(), QStringLiteral("25 MiB"));
    // An empty field is saved as 0, which stands for no limit.
    dialog.edtMaxMessageSize->clear();
    dialog.SaveTo(config);
    QCOMPARE(config.MaxMessageSize(), 0);
    for (const QString& bad :
         {QStringLiteral("-1"), QStringLiteral("25 furlongs"), QStringLiteral("3 GiB")}) {
        // The three texts fail for different reasons: a negative number, an unknown unit, and
        // 3221225472 bytes, which is more than an int holds. The 0 saved before must still be
        // there after the loop.
        dialog.edtMaxMessageSize->setText(bad);
        QVERIFY_THROWS_EXCEPTION(EConfigError, dialog.SaveTo(config));
    }
    QCOMPARE(config.MaxMessageSize(), 0);
}

void TestOptionsDialog::messageSizeInUnits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("bytes");     // -1: refused
    QTest::addColumn<QString>("shown"); // the field after loading the bytes again

    // clang-format off
    QTest::newRow("empty")          << QString()                    << 0          << QString();
    // The placeholder's own words are accepted when typed and count as 0, which is shown as an
    // empty field again.
    QTest::newRow("no limit")       << QStringLiteral("No limit")   << 0          << QString();
    QTest::newRow("zero")           << QStringLiteral("0")          << 0          << QString();
    // 25000000 is not a multiple of 1024, so it is shown as a plain number of bytes, whereas 2048
    // below becomes "2 KiB".
    QTest::newRow("bytes")          << QStringLiteral("25000000")   << 25000000   << QStringLiteral("25000000");
    QTest::newRow("bytes, named")   << QStringLiteral("1000 bytes") << 1000       << QStringLiteral("1000");
    QTest::newRow("KiB exact")      << QStringLiteral("2048")       << 2048       << QStringLiteral("2 KiB");
    QTest::newRow("MiB")            << QStringLiteral("25 MiB")     << 26214400   << QStringLiteral("25 MiB");
    QTest::newRow("MiB, no space")  << QStringLiteral("25mib")      << 26214400   << QStringLiteral("25 MiB");
    // 1.5 * 1048576 = 1572864 is no whole number of MiB but is exactly 1536 * 1024, so the next
    // smaller unit is shown and no fraction appears.
    QTest::newRow("half a MiB")     << QStringLiteral("1.5 MiB")    << 1572864    << QStringLiteral("1536 KiB");
    // MB counts in powers of ten, so 25 MB is 25000000 bytes and 25 MiB is 26214400.
    QTest::newRow("decimal MB")     << QStringLiteral("25 MB")      << 25000000   << QStringLiteral("25000000");
    QTest::newRow("GiB")            << QStringLiteral("1 GiB")      << 1073741824 << QStringLiteral("1 GiB");
    QTest::newRow("the largest")    << QStringLiteral("2147483647") << 2147483647 << QStringLiteral("2147483647");
    // 2 GiB is 2147483648, one more than the largest int in the row above, so it is refused and
    // not wrapped to a negative number.
    QTest::newRow("past the int")   << QStringLiteral("2 GiB")      << -1         << QString();
    QTest::newRow("negative")       << QStringLiteral("-5 MiB")     << -1         << QString();
    QTest::newRow("unknown unit")   << QStringLiteral("5 parsecs")  << -1         << QString();
    QTest::newRow("two numbers")    << QStringLiteral("5 5")        << -1         << QString();
    // clang-format on
}

// Uses the two static conversions directly, without a dialog or a config.
void TestOptionsDialog::messageSizeInUnits() {
    QFETCH(QString, typed);
    QFETCH(int, bytes);
    QFETCH(QString, shown);
    if (bytes < 0) {
        // A refused text has no byte count to compare, so the row ends after the exception.
        QVERIFY_THROWS_EXCEPTION(EConfigError, TfrmConfig::MessageSizeNumber(typed));
        return;
    }
    QCOMPARE(TfrmConfig::MessageSizeNumber(typed), bytes);
    QCOMPARE(TfrmConfig::MessageSizeText(bytes), shown);
    // The displayed text must read back as the same number of bytes, so that opening the dialog
    // and confirming it does not shift the limit: "1536 KiB" gives 1572864 again.
    QCOMPARE(TfrmConfig::MessageSizeNumber(shown), bytes);
}

void TestOptionsDialog::passphrasesThatDifferKeepTheDialogOpen() {
    TConfig config(NewSettingsFile());
    TfrmConfig dialog;
    dialog.LoadFrom(config);
    dialog.edtPassphrase->setText(QStringLiteral("one"));
    dialog.edtPassphraseAgain->setText(QStringLiteral("two"));
    TModalDriver driver;
    // The message box blocks inside the click on Button1, so its answer has to be queued
    // beforehand.
    driver.Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("OK")); });
    dialog.show();
    dialog.Button1->click();
    QCOMPARE(driver.Seen(),
             QStringList{QStringLiteral(
                 "Error | The two pass phrases differ. Type the same pass phrase in both fields.")});
    QVERIFY(dialog.isVisible());
    // A dialog's result is Rejected from the start, so this shows that the click did not accept
    // it; isVisible() above shows that it did not close either.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // SaveTo refuses differing phrases by itself, also when it is called without the button, and
    // the shared phrase stays in use.
    QVERIFY_THROWS_EXCEPTION(EConfigError, dialog.SaveTo(config));
    QVERIFY(config.UsesSharedPassphrase());
    dialog.edtPassphraseAgain->setText(QStringLiteral("one"));
    // A new pass phrase is asked about first, Cancel keeping the dialog open on its field.
    QString question;
    // With matching phrases the click leads to a question. Its text is kept here and checked after
    // the click has returned.
    driver.Then([&](QWidget* box) {
        question = qobject_cast<QMessageBox*>(box)->text();
        TModalDriver::Click(box, QStringLiteral("Cancel"));
    });
    dialog.Button1->click();
    QVERIFY(question.startsWith(QStringLiteral("Change the pass phrase?\n\nFiles stored under the current")));
    QVERIFY(dialog.isVisible());
    // Cancel leads back to the page with the pass phrase, whichever tab was open before.
    QCOMPARE(dialog.pgcOptions->currentWidget(), dialog.tabEncryption);
    // The ampersand belongs to the button's text, where it marks the shortcut key.
    driver.Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("&Change Pass Phrase")); });
    dialog.Button1->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestOptionsDialog::optionsCommand_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("newLogin");

    QTest::newRow("server typed while the window runs") << "typed" << true;
    // The server is changed and saved but not typed, so no new login follows: the edited mark
    // decides, not the value.
    QTest::newRow("server set without typing") << "set" << false;
    QTest::newRow("other values changed") << "port" << false;
    QTest::newRow("server typed from the login dialog") << "login" << false;
    QTest::newRow("cancelled") << "cancel" << false;
}

void TestOptionsDialog::optionsCommand() {
    QFETCH(QString, how);
    QFETCH(bool, newLogin);

    const QString settings = NewSettingsFile();
    TForm6 form(
        {settings, [] { throw TQuitCalled(); }, QStringLiteral("example.test"), UnreachableVersionService});
    TModalDriver driver;
    // Answers the options dialog in both branches below. For "port" and "cancel" neither condition
    // applies and the server field stays as loaded.
    const auto editOptions = [&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmConfig*>(modal);
        QVERIFY(dialog);
        if (how == u"typed" || how == u"login") {
            // Selects the old host first, so that the typed one replaces it and is not added to
            // it.
            dialog->edtImapServer->selectAll();
            QTest::keyClicks(dialog->edtImapServer, QStringLiteral("typed.example"));
        } else if (how == u"set") {
            dialog->edtImapServer->setText(QStringLiteral("typed.example"));
        }
        // Done in every row, also the cancelled one, so that the last checks can tell a save from
        // a discard: 2525 against 587.
        dialog->edtSMTPPort->setText(QStringLiteral("2525"));
        (how == u"cancel" ? dialog->Button2 : dialog->Button1)->click();
    };

    if (how == u"login") {
        // Options from the login dialog: the login under way takes the new settings, no second one starts.
        driver.Then([&](QWidget* modal) {
            auto* login = qobject_cast<TfrmLogin*>(modal);
            QVERIFY(login);
            // Opens the options dialog inside this handler. The click returns once the handler
            // queued next has closed that dialog, and the login is still under way at that point.
            login->OptionsButton()->click();
            QVERIFY(form.LoggingIn());
            login->CancelButton()->click();
        });
        driver.Then(editOptions);
        // The cancelled login calls the quit callback, whose exception comes out of FormCreate.
        QVERIFY_THROWS_EXCEPTION(TQuitCalled, form.FormCreate());
    } else {
        // The window as it is after start-up; the login is cancelled, which ends the start-up here.
        driver.Then([](QWidget* modal) { TModalDriver::Click(modal, QStringLiteral("Cancel")); });
        QVERIFY_THROWS_EXCEPTION(TQuitCalled, form.FormCreate());
        QVERIFY(!form.LoggingIn());
        driver.Then(editOptions);
        if (newLogin) {
            // After an edited server two more dialogs follow: the notice, closed with OK, and a
            // new login. Cancelling that login throws again, this time out of the Options command.
            driver.Then([](QWidget* modal) { TModalDriver::Click(modal, QStringLiteral("OK")); });
            driver.Then([](QWidget* modal) { TModalDriver::Click(modal, QStringLiteral("Cancel")); });
            QVERIFY_THROWS_EXCEPTION(TQuitCalled, form.actOptionsExecute());
        } else {
            form.actOptionsExecute();
        }
    }
    // No pending handler means that each scripted dialog did open, and the next line that no other
    // one did. Together they fix the number of dialogs, and the list of titles below fixes their
    // order.
    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(driver.Unexpected(), QStringList());
    QStringList expected = {QStringLiteral("Stowbox Login"), QStringLiteral("Stowbox Configuration")};
    if (newLogin)
        expected << QStringLiteral("Information | New options require a new login.")
                 << QStringLiteral("Stowbox Login");
    QCOMPARE(driver.Seen(), expected);

    // A new config object on the same file shows what was written there, not what the window holds
    // in memory.
    const TConfig config(settings);
    QCOMPARE(config.SMTPPort(), how == u"cancel" ? 587 : 2525);
    // "cancel" and "port" leave the server at the build's default host. "set" saves the new host
    // like the typed rows, although it asks for no login.
    QCOMPARE(config.ImapServer(), how == u"cancel" || how == u"port"
                                      ? QString::fromUtf8(BuildSettings::DefaultImapHost)
                                      : QStringLiteral("typed.example"));
}

QTEST_MAIN(TestOptionsDialog)
#include "tst_optionsdialog.moc"
