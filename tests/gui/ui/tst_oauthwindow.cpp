// The window's OAuth sign-in against the real Dovecot and the stack's authorization server: the
// test plays the browser by following the address the window opens (or forging its answer, or
// never answering), through the system-browser hook QDesktopServices offers.
#include "TMailStack.h"
#include "TModalDriver.h"
#include "TStackConfig.h"
#include "TestFiles.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "ui/MainForm.h"
#include "ui/TBrowserWait.h"
#include "ui/UfrmConfig.h"
#include "ui/UfrmLogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Runs browser sign-ins through the login dialog and checks what they leave in the settings and
// the window. A fake browser, registered as the handler for http and https addresses, receives the
// authorization address and plays the mode the test has set. Scripted handlers answer the modal
// dialogs as they open, so they are queued before the call that opens them. The quit callback
// throws the empty struct below, which lets a test end a start-up with an exception instead of
// ending the process.
struct TQuitCalled {};

// The system browser as the window sees it: follows the authorization address (the server
// approves at once and redirects back), answers with another state before the real answer, or
// does nothing.
class TBrowser : public QObject {
    Q_OBJECT

public:
    // Follow sets no redirect policy and relies on the network manager's default, which in Qt 6
    // follows the redirect. ForgeState stops at the redirect to alter its address, and Ignore only
    // records the address.
    enum class TMode { Follow, ForgeState, Ignore };
    TMode Mode = TMode::Follow;
    QList<QUrl> Opened;

public slots:
    // QDesktopServices calls this slot by its name as a string, so a rename or another signature
    // fails at run time and not while compiling. It returns at once; the replies arrive through
    // whatever event loop is running, here that of the wait window.
    void Open(const QUrl& url) {
        Opened << url;
        if (Mode == TMode::Ignore)
            return;
        QNetworkRequest request(url);
        // Without the manual policy the real answer would be delivered before the forged one.
        if (Mode == TMode::ForgeState)
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = FManager.get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            if (Mode != TMode::ForgeState)
                return;
            // The redirect's Location header is the complete answer the window waits for, so it is
            // kept unaltered for the second request.
            const QUrl real = reply->header(QNetworkRequest::LocationHeader).toUrl();
            QUrl forged = real;
            QUrlQuery query(forged);
            // The genuine state has to go first: addQueryItem appends, and would leave both values
            // in the query. The other items stay, so the forged answer differs in its state alone.
            query.removeQueryItem(QStringLiteral("state"));
            query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
            forged.setQuery(query);
            // The forged answer first; the real one once it was taken.
            QNetworkReply* first = FManager.get(QNetworkRequest(forged));
            connect(first, &QNetworkReply::finished, this, [this, first, real] {
                first->deleteLater();
                // Nobody reads this reply, so it becomes a child of the browser object and is
                // deleted with it.
                FManager.get(QNetworkRequest(real))->setParent(this);
            });
        });
    }

private:
    QNetworkAccessManager FManager;
};

TfrmLogin* Login(QWidget* modal) {
    return TModalDriver::Expect<TfrmLogin>(modal);
}

} // namespace

class TestOAuthWindow : public QObject {
    Q_OBJECT

private:
    // Empty until initTestCase fills it. The tests dereference it unchecked, which holds because
    // QtTest runs no test function after initTestCase has failed.
    std::optional<TMailStack> FStack;
    QString FAuthServer;
    QTemporaryDir FDir;
    TBrowser FBrowser;
    int FRuns = 0;

    // The stack's settings for an account that signs in with OAuth.
    QString NewSettings() {
        // The counter gives each call its own directory, "1", then "2", so a sign-in stored by one
        // test cannot turn up in another.
        const QString dir = FDir.filePath(QString::number(++FRuns));
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/settings.conf");
        // The stack's settings go in first; the config object opened on the same file then adds
        // the OAuth values to them.
        WriteStackSettings(file, *FStack);
        TConfig config(file);
        config.SetAuthMethod(QStringLiteral("oauth2"));
        config.SetOAuthAuthorizeUrl(FAuthServer + "/authorize");
        config.SetOAuthTokenUrl(FAuthServer + "/token");
        config.SetOAuthScopes(QStringLiteral("mail"));
        config.SetOAuthClientId(QStringLiteral("stowbox-window"));
        return file;
    }

    TForm6Setup Setup(const QString& settings) {
        return {settings, [] { throw TQuitCalled(); }, QStringLiteral("example.test"),
                UnreachableVersionService};
    }

    // Waits in a local event loop for the server's answer, so that the revocation has been handled
    // before the next form uses the stored sign-in.
    void Revoke() {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(FAuthServer + "/admin/revoke"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // The body is form data, so the user is percent-encoded: an "@" goes out as "%40", and a
        // "+" is not read as a space.
        QNetworkReply* reply = manager.post(request, "user=" + QUrl::toPercentEncoding(FStack->User1));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        delete reply;
    }

private slots:
    void initTestCase() {
        QString problem;
        FStack = TMailStack::Required(problem);
        QVERIFY2(FStack, qPrintable(problem));
        FAuthServer = TMailStack::ReadEnvironment().value(QStringLiteral("MAILSTACK_OAUTH_URL"));
        if (FAuthServer.isEmpty())
            TMailStack::Skip(QStringLiteral("the mail stack has no authorization server (scripts/test starts "
                                            "one)"));
        // The authorization address may use either scheme, so both go to the fake browser.
        // cleanupTestCase hands them back while that object still exists.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &FBrowser, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &FBrowser, "Open");
    }

    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // QtTest calls this before each test function, so a test that needs another mode sets it in
    // its own body, and the count of opened addresses starts at zero.
    void init() {
        FBrowser.Mode = TBrowser::TMode::Follow;
        FBrowser.Opened.clear();
    }

    // The whole login: the button instead of the password, the wait window, the browser sent to
    // the provider with PKCE and back to 127.0.0.1, the sign-in kept, the account in use.
    void signsInWithTheBrowser() {
        const QString settings = NewSettings();
        TForm6 form(Setup(settings));
        TModalDriver driver;
        bool passwordHidden = false;
        driver
            .Then([&](QWidget* modal) {
                TfrmLogin* login = Login(modal);
                // Only noted here and checked after FormCreate: a failing QVERIFY inside a handler
                // returns from the handler, not from the test.
                passwordHidden = login->edtPassword->isHidden() && !login->btnBrowserSignIn->isHidden();
                login->edtUsername->setText(FStack->User1);
                login->btnBrowserSignIn->click();
            })
            .Then([](QWidget* modal) { QVERIFY(qobject_cast<TBrowserWait*>(modal)); });
        // Returns once the login is over, so both dialogs must have their handlers queued by now.
        // The wait window opens during the button's click.
        form.FormCreate();
        QVERIFY2(driver.Unexpected().isEmpty(), qPrintable(driver.Seen().join('\n')));
        QVERIFY(passwordHidden);
        QCOMPARE(form.LoginUser(), FStack->User1);
        QCOMPARE(form.StatusText(), QStringLiteral("Connected to %1 as %2").arg(FStack->Host, FStack->User1));

        QCOMPARE(FBrowser.Opened.size(), 1);
        const QUrl opened = FBrowser.Opened.first();
        QCOMPARE(opened.toString(QUrl::RemoveQuery), FAuthServer + "/authorize");
        const QUrlQuery query(opened);
        QCOMPARE(query.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
        QVERIFY(!query.queryItemValue("state").isEmpty());
        // The redirect address is itself a URL inside a query, with its ":" and "/" possibly
        // escaped, so it is decoded fully before it is parsed.
        const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
        // QUrl::port() gives -1 when the address names no port.
        QVERIFY(redirect.port() > 0);

        // The refresh token is kept, protected; the engine works with the tokens alone.
        TConfig config(settings);
        QVERIFY(config.OAuthRefreshToken(FStack->User1).startsWith("rt-"));
        // Searches the raw file, past TConfig, which returns the token in readable form.
        QVERIFY(!QString::fromLatin1(ReadAll(settings)).contains("rt-"));
        QVERIFY(form.Storage()->UsesAccessTokens());
        QVERIFY(form.Storage()->ListFolders().contains(QStringLiteral("_SB")));
    }

    void cancelDuringTheBrowserWait() {
        FBrowser.Mode = TBrowser::TMode::Ignore;
        TConfig config(NewSettings());
        TfrmLogin login(config, nullptr);
        login.edtUsername->setText(FStack->User1);
        TModalDriver driver;
        driver.Then([](QWidget* modal) {
            auto* wait = qobject_cast<TBrowserWait*>(modal);
            QVERIFY(wait);
            wait->btnCancel->click();
        });
        // The click blocks until the wait window closes. As the browser sends nothing in this
        // mode, the Cancel button is what ends the wait.
        login.btnBrowserSignIn->click();
        QCOMPARE(driver.Seen(), QStringList{QStringLiteral("Sign in with the browser")});
        QVERIFY(driver.Unexpected().isEmpty());
        QVERIFY(!login.TakeGrant());
        QCOMPARE(login.result(), int(QDialog::Rejected));
        QCOMPARE(FBrowser.Opened.size(), 1);
    }

    // An answer with another state (another program, a forged page) is ignored: the sign-in
    // waits on and takes the real answer that follows.
    void ignoresAnAnswerWithAnotherState() {
        FBrowser.Mode = TBrowser::TMode::ForgeState;
        TConfig config(NewSettings());
        TfrmLogin login(config, nullptr);
        login.edtUsername->setText(FStack->User1);
        TModalDriver driver;
        // The empty handler accepts the wait window without touching it, so it has to close by
        // itself when an answer is taken.
        driver.Then([](QWidget*) {});
        login.btnBrowserSignIn->click();
        QVERIFY2(driver.Unexpected().isEmpty(), qPrintable(driver.Seen().join('\n')));
        QCOMPARE(driver.Seen(), QStringList{QStringLiteral("Sign in with the browser")});
        QVERIFY(login.TakeGrant());
    }

    // A sign-in revoked at the provider: the login says to sign in again, with the button.
    void revokedSignInAsksToSignInAgain() {
        // Both forms share this file. The first one signs in, stores its token and is destroyed
        // before the revocation, so the second starts with a stored sign-in that the server
        // refuses.
        const QString settings = NewSettings();
        {
            TForm6 first(Setup(settings));
            TModalDriver driver;
            driver
                .Then([&](QWidget* modal) {
                    Login(modal)->edtUsername->setText(FStack->User1);
                    Login(modal)->btnBrowserSignIn->click();
                })
                .Then([](QWidget*) {});
            first.FormCreate();
        }
        Revoke();
        TForm6 form(Setup(settings));
        TModalDriver driver;
        QString error;
        // Three dialogs in a row: the login is confirmed with the stored sign-in, the error box is
        // read and closed, and the login that returns is cancelled, which calls the quit callback
        // and so throws.
        driver.Then([](QWidget* modal) { Login(modal)->OkButton()->click(); })
            .Then([&](QWidget* modal) {
                error = TModalDriver::Describe(modal);
                TModalDriver::Click(modal, QStringLiteral("OK"));
            })
            .Then([](QWidget* modal) { Login(modal)->CancelButton()->click(); });
        QVERIFY_THROWS_EXCEPTION(TQuitCalled, form.FormCreate());
        QVERIFY2(error.contains(QStringLiteral("the sign-in has expired or was revoked: sign in again")),
                 qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("Sign in with the browser")), qPrintable(error));
        QVERIFY(TConfig(settings).OAuthRefreshToken(FStack->User1).isEmpty());
    }

    // Options: the method and provider are loaded and saved; a preset fills the addresses, the
    // build's client ID stays unwritten, and the sign-out box deletes the stored sign-in.
    void optionsSignInGroup() {
        const QString settings = NewSettings();
        TConfig config(settings);
        config.SaveUserName(FStack->User1);
        // The sign-in is stored under the user name saved just above, without asking a server. The
        // first save, with nothing changed, must keep it; the second, with the sign-out box
        // ticked, must delete it.
        config.SetOAuthRefreshToken(FStack->User1, "rt-stored");
        TfrmConfig dialog;
        dialog.LoadFrom(config);
        QCOMPARE(dialog.cboAuthMethod->currentData().toString(), QStringLiteral("oauth2"));
        QCOMPARE(dialog.cboOAuthProvider->currentData().toString(), QStringLiteral("custom"));
        QCOMPARE(dialog.edtOAuthClientId->text(), QStringLiteral("stowbox-window"));
        QVERIFY(dialog.chkSignOut->isEnabled() && dialog.cboOAuthProvider->isEnabled());
        dialog.SaveTo(config);
        QCOMPARE(config.OAuthTokenUrl(), FAuthServer + "/token"); // custom addresses kept
        QCOMPARE(config.OAuthRefreshToken(FStack->User1), QByteArray("rt-stored"));

        dialog.cboOAuthProvider->setCurrentIndex(
            dialog.cboOAuthProvider->findData(QStringLiteral("microsoft")));
        dialog.chkSignOut->setChecked(true);
        dialog.SaveTo(config);
        QCOMPARE(config.OAuthProvider(), QStringLiteral("microsoft"));
        QVERIFY(config.OAuthTokenUrl().startsWith("https://login.microsoftonline.com/"));
        QVERIFY(config.OAuthRefreshToken(FStack->User1).isEmpty());

        dialog.cboAuthMethod->setCurrentIndex(dialog.cboAuthMethod->findData(QStringLiteral("password")));
        QVERIFY(!dialog.cboOAuthProvider->isEnabled() && !dialog.edtOAuthClientId->isEnabled());
        dialog.SaveTo(config);
        QVERIFY(!config.UsesOAuth());
        TfrmLogin login(config, nullptr);
        // This login is not shown, so isVisible() would be false for both widgets; isHidden()
        // reports what was hidden on purpose.
        QVERIFY(!login.edtPassword->isHidden() && login.btnBrowserSignIn->isHidden());
    }
};

QTEST_MAIN(TestOAuthWindow)
#include "tst_oauthwindow.moc"
