// OAuth 2.0 sign-in end to end: the clients' mechanisms against Dovecot and Postfix, the engine's
// tokens (refresh before a connection, renewal after a refusal, a revoked sign-in), the browser
// flow (PKCE, state, cancel) and stowbox-cli's device and loopback flows, with no token in a trace
// or in the clear in the settings file. Alice's account; what is made here goes at the end.
#include "TMailStack.h"
#include "TestFiles.h"
#include "oauth/EOAuthError.h"
#include "oauth/TBrowserSignIn.h"
#include "oauth/TDeviceSignIn.h"
#include "oauth/TOAuthTokens.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/TImapClient.h"
#include "storage/net/TConnection.h"
#include "storage/net/TConnectionFactory.h"
#include "storage/sasl/SaslOAuth.h"
#include "storage/smtp/TSmtpClient.h"
#include "storage/smtp/TSmtpReplyReader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QUuid>
#include <QtTest>

namespace {

// A blocking request, bounded in time; the answer's body (and its Location for a redirect).
QByteArray Http(const QUrl& url, const QByteArray& postBody = {}, QUrl* location = nullptr) {
    // The default argument is a null array and gives a GET. A body that is empty but not null
    // still goes out as a POST, since the test below is isNull() and not isEmpty().
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // The timeout is what bounds the event loop below: a server that stops answering still makes
    // the reply finish, after 10 seconds without progress.
    request.setTransferTimeout(10000);
    if (location)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (postBody.isNull()) {
        reply = manager.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = manager.post(request, postBody);
    }
    // The reply only makes progress while events run, so a local loop turns until finished.
    // Connecting after the request was started loses nothing, because the signal comes from the
    // event loop. A failed request is not reported: the caller gets whatever body there was,
    // perhaps an empty one.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (location)
        *location = reply->header(QNetworkRequest::LocationHeader).toUrl();
    const QByteArray body = reply->readAll();
    // The reply goes before the manager that is its parent. A plain delete is allowed here because
    // the loop has ended and no handler of the reply is running.
    delete reply;
    return body;
}

} // namespace

// Cases run in the order they are declared and share one mail folder. enginePutsAndGetsWithTokens
// creates it and expects exactly one file in it, so it must stay the first case to store there.
// Settings files and grants are made afresh by each case that needs them.
class TestOAuthMailStack : public QObject {
    Q_OBJECT

private:
    // Empty until initTestCase has found the stack. The helpers dereference it unchecked, so they
    // may be called only after that.
    std::optional<TMailStack> FStack;
    // The paths are appended as "/token" and the like, so this base address is used without a
    // slash at its end.
    QString FAuthServer;
    QTemporaryDir FDir;
    QString FFolder;

    QString User() const { return FStack->User1; }

    // shortLived changes only the client id, and so which registration the server sees. Without
    // device the device address stays empty, which makes stowbox-cli take the loopback flow.
    TOAuthClient Client(bool shortLived = false, bool device = true) const {
        TOAuthClient client;
        client.Provider = QStringLiteral("custom");
        client.AuthorizeUrl = QUrl(FAuthServer + "/authorize");
        client.TokenUrl = QUrl(FAuthServer + "/token");
        if (device)
            client.DeviceUrl = QUrl(FAuthServer + "/device");
        client.Scopes = QStringLiteral("mail");
        client.ClientId = shortLived ? QStringLiteral("stowbox-test-short") : QStringLiteral("stowbox-test");
        return client;
    }

    // The device flow with the test approving the code as the user would.
    TOAuthGrant DeviceGrant(const TOAuthClient& client) {
        // The order matters: Start obtains the code, the request approves it and returns only when
        // answered, and Wait then collects the grant. Wait blocks this thread, so an approval
        // placed after it would never be sent in time.
        TDeviceSignIn device(client);
        const TDeviceSignIn::TPrompt prompt = device.Start();
        // The hint is joined with "&" because the complete address already carries the code in its
        // query. The user name is percent-encoded, so the "@" in it goes out as "%40".
        Http(QUrl(prompt.VerificationUriComplete + "&login_hint=" + QUrl::toPercentEncoding(User())));
        return device.Wait();
    }

    // A settings file for the stack with the authorization server's addresses.
    QString Settings(const QString& name, bool shortLived = false, bool device = true) const {
        // Each name gets a directory of its own, so no case finds the tokens of another. Cases
        // also put their upload and download files there, which relies on this call having created
        // it.
        QDir(FDir.path()).mkpath(name);
        const QString path = FDir.filePath(name + "/settings.conf");
        TConfig config(path);
        config.SetImapServer(FStack->Host);
        config.SetImapPort(FStack->ImapsPort);
        config.SetImapSSL(true);
        config.SetCaFile(FStack->CaFile);
        config.SetSMTPServer(FStack->Host);
        config.SetSMTPPort(FStack->SubmissionPort);
        config.SetSMTPTLS(true);
        config.SetDeliveryTimeout(30);
        config.SetOAuthProvider(QStringLiteral("custom"));
        // The addresses come from the same Client() the cases use for their own grants, so a
        // stored refresh token belongs to the client id in the file. Without device, an empty
        // device address is written.
        const TOAuthClient client = Client(shortLived, device);
        config.SetOAuthAuthorizeUrl(client.AuthorizeUrl.toString());
        config.SetOAuthTokenUrl(client.TokenUrl.toString());
        config.SetOAuthDeviceUrl(client.DeviceUrl.toString());
        config.SetOAuthScopes(client.Scopes);
        config.SetOAuthClientId(client.ClientId);
        return path;
    }

    // The engine as a front end sets it up, with a password that would be refused and a separate
    // SMTP user: only the tokens, for the account itself, can sign in. Counts the renewals the
    // engine asks for.
    void Configure(TStorageEngine& engine, TOAuthTokens& tokens, int* renewals, QStringList* trace) {
        // The hooks set below keep references to tokens and pointers to the caller's counter and
        // list, so all three must stay alive while the engine is in use.
        TStorageOptions options;
        options.CaFile = FStack->CaFile;
        options.DeliveryTimeout = 30;
        engine.SetOptions(options);
        engine.Configure(false, true, FStack->Host, User(), "not-the-password", FStack->Host,
                         "smtp-user@example.test", "not-the-password", FStack->ImapsPort,
                         FStack->SubmissionPort, true);
        // Only calls with renew set are counted. A refresh that the tokens make by themselves
        // because the clock says so arrives with renew false and leaves the count alone, which
        // lets the cases tell the two apart.
        engine.SetAccessTokenSource([&tokens, renewals](bool renew) {
            if (renew)
                ++*renewals;
            return tokens.AccessToken(renew);
        });
        engine.SetTraceHook([trace](const QString& line) { *trace << line; });
    }

    // The form names the user and no single token or client, so earlier grants of the user are hit
    // too and a case must not rely on another's. With access_only the refresh token keeps working
    // and a renewal succeeds; without it the renewal is refused as well.
    void Revoke(bool accessOnly) {
        QUrlQuery form;
        form.addQueryItem("user", User());
        if (accessOnly)
            form.addQueryItem("access_only", "1");
        Http(QUrl(FAuthServer + "/admin/revoke"), form.query(QUrl::FullyEncoded).toUtf8());
    }

    // Status is the exit code of the process, or -1 when it was stopped for running too long.
    struct TRun {
        int Status;
        QString Out;
        QString Err;
    };

    // stowbox-cli as alice; approve: when the output shows this text, the test plays the user.
    TRun Cli(const QString& settings, const QStringList& args,
             const std::function<bool(const QString& out)>& approve = {}) {
        QProcess process;
        process.start(QStringLiteral(STOWBOX_CLI),
                      QStringList{"--config", settings, "--user", User()} + args);
        // With its input closed the program reads end of file at once, so a question it might ask
        // cannot hold up the test.
        process.closeWriteChannel();
        QString out;
        // Without a callback there is nothing to approve, so this starts as true and the callback
        // is never called.
        bool approved = !approve;
        // One deadline of 60 seconds covers the whole run, approval included; the 200 ms below is
        // only how long a single wait may last before the state is looked at again.
        QDeadlineTimer deadline(60000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            process.waitForReadyRead(200);
            // The output is gathered and the callback is given all of it each time, so a text that
            // arrives split over two reads is still found. Once the callback returns true it is
            // not called again, which keeps the approval to a single request.
            out += QString::fromUtf8(process.readAllStandardOutput());
            if (!approved)
                approved = approve(out);
        }
        if (process.state() != QProcess::NotRunning) {
            // The output up to here is kept for the failure message, while the error text is
            // replaced by the reason. Waiting after the kill lets the process end before its
            // QProcess is destroyed.
            process.kill();
            process.waitForFinished();
            return {-1, out, QStringLiteral("timed out")};
        }
        // Picks up what was written between the last read in the loop and the end of the process.
        // The error stream has been buffered all along and is read once, here.
        out += QString::fromUtf8(process.readAllStandardOutput());
        return {process.exitCode(), out, QString::fromUtf8(process.readAllStandardError())};
    }

    // The prefixes are looked for anywhere in the text, not only at the start of a word, so
    // "format-2" would fail on "at-". A failed check returns from this helper only: the calling
    // case is marked as failed but goes on.
    void VerifyNoTokens(const QString& text) {
        // The authorization server's tokens start with these.
        for (const char* prefix : {"at-", "rt-", "ac-", "dc-"})
            QVERIFY2(!text.contains(QLatin1String(prefix)), qPrintable(text));
    }

private slots:
    void initTestCase() {
        QString problem;
        FStack = TMailStack::Required(problem);
        QVERIFY2(FStack, qPrintable(problem));
        FAuthServer = TMailStack::ReadEnvironment().value("MAILSTACK_OAUTH_URL");
        if (FAuthServer.isEmpty())
            TMailStack::Skip(QStringLiteral("the mail stack has no authorization server (scripts/test starts "
                                            "one; MAILSTACK_OAUTH=1 scripts/mailstack start)"));
        QVERIFY(FDir.isValid());
        // Eight hex digits of a random UUID, as in "_SB/oauth-3f2a91c0", keep the folder of one
        // run apart from what another left behind. The first four characters are the root, which
        // the CLI cases cut off.
        FFolder = "_SB/oauth-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    }

    void cleanupTestCase() {
        // This also runs when initTestCase failed, and then there is no stack to clean up.
        if (!FStack)
            return;
        TImapClient imap;
        imap.setEndpoint(FStack->Imaps());
        // The password is used here because the cases revoke the user's tokens. The result of the
        // deletion is not checked, as the folder may never have been created.
        if (imap.connectAndLogin(FStack->User1, FStack->Password1))
            imap.deleteMailbox(FFolder);
        imap.close();
    }

    // Both mechanisms on both servers, and the error challenge of a token Dovecot refuses.
    void clientsSignInWithBothMechanisms() {
        const TOAuthGrant grant = DeviceGrant(Client());
        TImapClient imap;
        imap.setEndpoint(FStack->Imaps());
        imap.connectAndSignIn(User(), grant.AccessToken);
        QCOMPARE(imap.oauthMechanism(), QByteArray("OAUTHBEARER"));
        QCOMPARE(imap.state(), TImapClient::State::Authenticated);
        imap.close();

        // The same client connects again without signing in. The command is then given by hand,
        // since connectAndSignIn chose OAUTHBEARER above.
        imap.connect();
        // The XOAUTH2 response holds only the user and the token, so host and port are left empty
        // and 0; OAUTHBEARER is the one that has fields for them.
        const QByteArray xoauth2 =
            OAuthInitialResponse(TOAuthMechanism::XOAuth2, User(), grant.AccessToken, {}, 0).toBase64();
        const TImapResult result =
            imap.execute(TImapCommand("AUTHENTICATE").atom("XOAUTH2").atom(xoauth2, true),
                         TImapClient::Needs::NotAuthenticated);
        QVERIFY2(result.ok(), result.text().constData());
        imap.close();

        try {
            // The text has the prefix of a real access token but was never issued, so it is the
            // server that has to refuse it.
            imap.connectAndSignIn(User(), "at-not-a-token");
            QFAIL("a token the server does not know was accepted");
        } catch (const EStowboxError& e) {
            QCOMPARE(e.Kind(), TErrorKind::ekLoginRefused);
            QVERIFY2(e.Message().contains(
                         "(invalid_token): the sign-in has expired or was revoked: sign in again"),
                     e.what());
        }

        TConnectionFactory factory;
        TSmtpClient smtp(factory);
        TSmtpSettings settings;
        // The IMAP endpoint serves as the pattern for the submission one, and only the port is
        // changed.
        settings.endpoint = FStack->Imaps();
        settings.endpoint.port = FStack->SubmissionPort;
        settings.userName = User();
        settings.accessToken = grant.AccessToken;
        smtp.open(settings);
        smtp.startSession();
        QCOMPARE(smtp.oauthMechanism(), QByteArray("OAUTHBEARER"));
        smtp.quit();

        // XOAUTH2 on submission, by hand: the client itself always prefers OAUTHBEARER here.
        TEndpoint endpoint = settings.endpoint;
        // Submission starts in the clear and is upgraded by STARTTLS below, unlike the IMAPS
        // endpoint this was copied from.
        endpoint.implicitTls = false;
        std::unique_ptr<TConnection> connection = factory.open(endpoint);
        TSmtpReplyReader reader;
        // The reader gets a plain pointer and the unique_ptr keeps ownership, so the connection
        // has to outlive the last reply read.
        reader.setConnection(connection.get());
        QCOMPARE(reader.next().code, 220);
        connection->write("EHLO localhost\r\n");
        QCOMPARE(reader.next().code, 250);
        connection->write("STARTTLS\r\n");
        // The 220 must be read before the handshake starts: it is the last reply in the clear, and
        // what follows it belongs to TLS.
        QCOMPARE(reader.next().code, 220);
        connection->startTls();
        // What the server offered before STARTTLS no longer counts, so EHLO is sent again and the
        // mechanisms are taken from the encrypted answer.
        connection->write("EHLO localhost\r\n");
        QVERIFY(reader.next().joined().contains("XOAUTH2"));
        connection->write(
            "AUTH XOAUTH2 " +
            OAuthInitialResponse(TOAuthMechanism::XOAuth2, User(), grant.AccessToken, {}, 0).toBase64() +
            "\r\n");
        QCOMPARE(reader.next().code, 235);
        connection->write("QUIT\r\n");
        reader.next();
        connection->close();

        settings.accessToken = "at-not-a-token";
        try {
            smtp.open(settings);
            smtp.startSession();
            QFAIL("submission accepted a token the server does not know");
        } catch (const EStowboxError& e) {
            QCOMPARE(e.Kind(), TErrorKind::ekLoginRefused);
            QVERIFY2(e.Message().contains("(invalid_token): the sign-in has expired or was revoked"),
                     e.what());
        }
    }

    // Put and get with tokens only; neither trace nor error shows one.
    void enginePutsAndGetsWithTokens() {
        TConfig config(Settings("engine"));
        TOAuthTokens tokens(config, User());
        const TOAuthGrant grant = DeviceGrant(Client());
        // The grant is stored before the engine is used, so the first connection already finds a
        // token. A missing one could not go unnoticed, because the configured password is wrong.
        tokens.Store(grant);
        TStorageEngine engine;
        int renewals = 0;
        QStringList trace;
        Configure(engine, tokens, &renewals, &trace);
        engine.CreateFolder(FFolder);
        const QByteArray data = TestBytes(200000, 7);
        const QString path = FDir.filePath("engine/tokens.bin");
        WriteAll(path, data);
        engine.UploadFiles({path}, FFolder);
        const TFileInfos files = engine.ListFiles(FFolder);
        QCOMPARE(files.size(), 1);
        const QString back = FDir.filePath("engine/back.bin");
        engine.DownloadFile(*files.first(), back);
        QCOMPARE(ReadAll(back), data);
        // A fresh token is accepted at the first attempt, so the engine never has to ask for
        // another.
        QCOMPARE(renewals, 0);
        const QString joined = trace.join('\n');
        QVERIFY2(joined.contains("AUTHENTICATE OAUTHBEARER ***"), qPrintable(joined));
        QVERIFY2(joined.contains("SMTP C: AUTH OAUTHBEARER ***"), qPrintable(joined));
        // The exact token is looked for as well as the prefixes, so the check still holds if only
        // the prefix were masked.
        QVERIFY(!joined.contains(QString::fromUtf8(grant.AccessToken)));
        VerifyNoTokens(joined);
        // Latin-1 turns each byte into one character, so the file can be searched whatever bytes
        // it contains.
        VerifyNoTokens(QString::fromLatin1(ReadAll(config.FilePath())));
    }

    // An access token past its lifetime on the tokens' clock (set ahead, no waiting): the next
    // connection signs in with a fresh one, renewed before connecting, never after a refusal.
    void refreshesBeforeAConnection() {
        TConfig config(Settings("ahead"));
        TOAuthTokens tokens(config, User());
        qint64 ahead = 0;
        // The clock reads the variable by reference, so raising ahead later moves the time for the
        // tokens alone, while the server keeps the real time.
        tokens.SetClock([&ahead] { return QDateTime::currentDateTimeUtc().addSecs(ahead); });
        tokens.Store(DeviceGrant(Client()));
        TStorageEngine engine;
        int renewals = 0;
        QStringList trace;
        Configure(engine, tokens, &renewals, &trace);
        QList<QByteArray> used;
        // Replaces the source that Configure installed, to record each token handed out as well as
        // the count.
        engine.SetAccessTokenSource([&](bool renew) {
            renewals += renew;
            used << tokens.AccessToken(renew);
            return used.last();
        });
        engine.ListFolders();
        QVERIFY(!used.isEmpty());
        const QByteArray first = used.first();
        // Dropping the connection forces the next operation to sign in again, and clearing the
        // list leaves only the tokens handed out after the clock has moved.
        engine.Disconnect();
        used.clear();
        ahead = 2 * 3600; // the server's tokens last an hour
        const QString path = FDir.filePath("ahead.bin");
        WriteAll(path, TestBytes(50000, 3));
        engine.UploadFiles({path}, FFolder);
        QVERIFY(!used.isEmpty());
        // Each token must differ from the old one and equal the first new one. A refresh for every
        // connection, instead of one that serves them all, would show up here as differing tokens.
        for (const QByteArray& token : used)
            QVERIFY(token != first && token == used.first());
        QCOMPARE(renewals, 0);
        QVERIFY(!engine.ListFiles(FFolder).isEmpty());
    }

    // An access token revoked at the server: one renewal, and the operation goes on.
    void renewsOnceAfterARefusal() {
        TConfig config(Settings("renew"));
        TOAuthTokens tokens(config, User());
        tokens.Store(DeviceGrant(Client()));
        TStorageEngine engine;
        int renewals = 0;
        QStringList trace;
        Configure(engine, tokens, &renewals, &trace);
        engine.ListFolders();
        // The tokens' own clock still counts this access token as valid, so only the server's
        // refusal can lead to a new one.
        Revoke(true);
        engine.ListFolders();
        // Zero would mean the revoked token was never refused, and two or more that the engine
        // asked again after a renewal that worked.
        QCOMPARE(renewals, 1);
        QVERIFY(tokens.IsSignedIn());
    }

    // A revoked sign-in: the refresh is refused, the stored token deleted, the user told.
    void revokedSignInAsksToSignInAgain() {
        TConfig config(Settings("revoked"));
        TOAuthTokens tokens(config, User());
        tokens.Store(DeviceGrant(Client()));
        TStorageEngine engine;
        int renewals = 0;
        QStringList trace;
        Configure(engine, tokens, &renewals, &trace);
        engine.ListFolders();
        Revoke(false);
        try {
            engine.ListFolders();
            QFAIL("a revoked sign-in still worked");
        } catch (const EStowboxError& e) {
            QCOMPARE(e.Kind(), TErrorKind::ekLoginRefused);
            QVERIFY2(e.Message().contains("the sign-in has expired or was revoked: sign in again"), e.what());
            // The server's own text is checked too, since a reply might quote what was sent to it.
            VerifyNoTokens(e.Message() + e.ServerText());
        }
        // The engine asks for one renewal and gives up when that fails, rather than trying again
        // and again.
        QCOMPARE(renewals, 1);
        QVERIFY(!tokens.IsSignedIn());
        QVERIFY(config.OAuthRefreshToken(User()).isEmpty());
    }

    // The browser's part played here: authorize answers at once with a redirect to the loopback.
    void browserFlowGrantsWithPkce() {
        QNetworkAccessManager browser;
        // The callback only starts the request and returns; the reply, with its redirect, is
        // handled while Run waits. The default policy follows the redirect, and that second
        // request is what brings the code to the loopback.
        const TOAuthGrant grant = TBrowserSignIn::Run(
            Client(), User(), [&](const QUrl& url) { browser.get(QNetworkRequest(url)); }, 30);
        QVERIFY(grant.AccessToken.startsWith("at-"));
        QVERIFY(grant.RefreshToken.startsWith("rt-"));
        QVERIFY(grant.Expires.isValid());
    }

    // An answer with another state first: ignored, and the real one that follows signs in.
    void browserFlowIgnoresAForeignState() {
        QNetworkAccessManager browser;
        // The redirect must come back to the test instead of being followed, or the real answer
        // would arrive before the forged one could be sent.
        browser.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        const TOAuthGrant grant = TBrowserSignIn::Run(
            Client(), User(),
            [&](const QUrl& url) {
                QNetworkReply* reply = browser.get(QNetworkRequest(url));
                connect(reply, &QNetworkReply::finished, this, [&browser, reply] {
                    const QUrl back = reply->header(QNetworkRequest::LocationHeader).toUrl();
                    // The forged address keeps the code and everything else of the real one, so
                    // the state is the only ground for ignoring it.
                    QUrl forged = back;
                    QUrlQuery query(back);
                    query.removeQueryItem("state");
                    query.addQueryItem("state", "forged");
                    forged.setQuery(query);
                    QNetworkReply* first = browser.get(QNetworkRequest(forged));
                    // The real answer is sent only after the forged request has finished, which
                    // fixes the order. The replies are freed with deleteLater because these
                    // handlers run inside their own signals.
                    connect(first, &QNetworkReply::finished, first, [&browser, first, back] {
                        browser.get(QNetworkRequest(back));
                        first->deleteLater();
                    });
                    reply->deleteLater();
                });
            },
            30);
        QVERIFY(grant.AccessToken.startsWith("at-"));
    }

    void browserFlowCancelsDuringTheWait() {
        bool opened = false;
        QString redirect;
        try {
            TBrowserSignIn::Run(
                Client(), User(),
                [&](const QUrl& url) {
                    // The cancel check answers false until the address has been handed over, so
                    // the cancellation falls in the wait and not before it. The redirect address
                    // is saved because Run ends with an exception and returns nothing that holds
                    // the port.
                    opened = true;
                    redirect = QUrlQuery(url).queryItemValue("redirect_uri", QUrl::FullyDecoded);
                },
                30, [&] { return opened; });
            QFAIL("a cancelled sign-in went on");
        } catch (const EOAuthError& e) {
            QCOMPARE(e.Kind(), TErrorKind::ekCancelled);
        }
        // Nothing listens there any more.
        QVERIFY(QUrl(redirect).host() == "127.0.0.1");
        // The port comes from the redirect address of the cancelled sign-in. Both a refused
        // connection and two seconds without an answer count as not connected.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(QUrl(redirect).port()));
        QVERIFY(!probe.waitForConnected(2000));
    }

    // stowbox-cli: the device flow, put, get and the verbose trace.
    void cliDeviceFlowPutAndGet() {
        const QString settings = Settings("cli-device");
        const TRun login = Cli(settings, {"login", "--oauth"}, [&](const QString& out) {
            const qsizetype at = out.indexOf("(or open ");
            if (at < 0 || !out.indexOf(')', at))
                return false;
            const QString url = out.mid(at + 9, out.indexOf(')', at) - at - 9);
            Http(QUrl(url + "&login_hint=" + QUrl::toPercentEncoding(User())));
            return true;
        });
        QVERIFY2(login.Status == 0, qPrintable(login.Out + login.Err));
        QVERIFY2(login.Out.contains("enter the code "), qPrintable(login.Out));
        QVERIFY2(login.Out.contains("Connected to"), qPrintable(login.Out));

        const QString path = FDir.filePath("cli-device/cli.txt");
        WriteAll(path, "signed in without a password\n");
        // Each call is a new process, so put can sign in only with what login left in the settings
        // file. mid(4) removes "_SB/", so "_SB/oauth-3f2a91c0" is passed as "oauth-3f2a91c0".
        const TRun put = Cli(settings, {"--verbose", "put", path, "--to", FFolder.mid(4)});
        QVERIFY2(put.Status == 0, qPrintable(put.Out + put.Err));
        QVERIFY2(put.Err.contains("AUTHENTICATE OAUTHBEARER ***"), qPrintable(put.Err));
        QVERIFY2(put.Err.contains("AUTH OAUTHBEARER ***"), qPrintable(put.Err));
        VerifyNoTokens(put.Err + put.Out + login.Out + login.Err);
        const QString back = FDir.filePath("cli-device/back.txt");
        const TRun get = Cli(settings, {"get", "cli.txt", "--from", FFolder.mid(4), "-o", back});
        QVERIFY2(get.Status == 0, qPrintable(get.Out + get.Err));
        QCOMPARE(ReadAll(back), QByteArray("signed in without a password\n"));
        VerifyNoTokens(QString::fromLatin1(ReadAll(settings)));
    }

    // Without a device address the CLI prints the browser's address; logout ends the sign-in.
    void cliLoopbackFlowAndLogout() {
        const QString settings = Settings("cli-loopback", false, false);
        const TRun login = Cli(settings, {"login", "--oauth"}, [&](const QString& out) {
            const qsizetype at = out.indexOf(FAuthServer + "/authorize?");
            // Output can arrive in pieces, so the address is used only once its line has ended; a
            // shortened one would lack part of the query.
            if (at < 0 || out.indexOf('\n', at) < 0)
                return false;
            // No location is asked for, so Http follows the redirect to the port where stowbox-cli
            // listens, and this one call plays the whole browser. Blocking here does no harm, as
            // the listener is in another process.
            Http(QUrl(out.mid(at, out.indexOf('\n', at) - at)));
            return true;
        });
        QVERIFY2(login.Status == 0, qPrintable(login.Out + login.Err));
        QVERIFY2(login.Out.contains("open this address in a browser"), qPrintable(login.Out));
        // A separate process lists the folders, which shows that the sign-in was stored and does
        // not merely live in the login run.
        QCOMPARE(Cli(settings, {"folders"}).Status, 0);

        const TRun logout = Cli(settings, {"logout"});
        QVERIFY2(logout.Status == 0 && logout.Out.contains("Signed out"),
                 qPrintable(logout.Out + logout.Err));
        const TRun after = Cli(settings, {"folders"});
        // The same command that succeeded before logout now has to fail and name the command that
        // signs in again.
        QCOMPARE(after.Status, 1);
        QVERIFY2(after.Err.contains("login --oauth"), qPrintable(after.Err));
    }
};

// Runs the cases with an event loop but without a display, which the network classes and QProcess
// can do with.
QTEST_GUILESS_MAIN(TestOAuthMailStack)
#include "tst_oauthmailstack.moc"
