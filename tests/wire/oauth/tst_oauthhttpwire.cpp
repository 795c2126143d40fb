// The sign-in's requests to the authorization server against a local one: answers bounded in
// size and time whatever the server does, on every endpoint and flow.
#include "THttpPeer.h"
#include "oauth/EOAuthError.h"
#include "oauth/OAuthHttp.h"
#include "oauth/TBrowserSignIn.h"
#include "oauth/TDeviceSignIn.h"
#include "oauth/TOAuthHttpExchange.h"
#include "oauth/TOAuthTokens.h"
#include "settings/UConfig.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using TMode = THttpPeer::TMode;
Q_DECLARE_METATYPE(THttpPeer::TMode)

namespace {

const QString Account = QStringLiteral("alice@example.test");
const QString TooLarge = QStringLiteral("more than 256 KiB");
const QString TooSlow = QStringLiteral("did not answer in time");

// A token answer of exactly size bytes.
QByteArray PaddedAnswer(qsizetype size) {
    const QByteArray start = R"({"access_token":"at-1","token_type":"Bearer","pad":")";
    const QByteArray end = R"("})";
    return start + QByteArray(size - start.size() - end.size(), 'p') + end;
}

TOAuthClient Client(const THttpPeer& peer) {
    TOAuthClient client;
    client.Provider = QStringLiteral("custom");
    client.AuthorizeUrl = QUrl(QStringLiteral("https://login.example.test/authorize"));
    client.TokenUrl = peer.Url(QStringLiteral("/token"));
    client.DeviceUrl = peer.Url(QStringLiteral("/device"));
    client.ClientId = QStringLiteral("stowbox-test");
    client.ReadTimeout = 1;
    return client;
}

// Plays the browser: once the sign-in asks for it, sends each of callbacks (query strings, with
// STATE standing for the sign-in's own state) to the loopback address, one after the other.
class TBrowser : public QObject {
public:
    explicit TBrowser(QStringList callbacks) : FCallbacks(std::move(callbacks)) {}

    void Open(const QUrl& url) {
        const QUrlQuery query(url);
        FState = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        FRedirect = QUrl(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        Next();
    }

    const QUrl& Redirect() const { return FRedirect; }

private:
    void Next() {
        if (FCallbacks.isEmpty())
            return;
        QUrl url = FRedirect;
        url.setQuery(FCallbacks.takeFirst().replace(QStringLiteral("STATE"), FState));
        QNetworkReply* reply = FManager.get(QNetworkRequest(url));
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            Next();
        });
    }

    QStringList FCallbacks;
    QString FState;
    QUrl FRedirect;
    QNetworkAccessManager FManager;
};

} // namespace

class TestOAuthHttpWire : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    int FFiles = 0;

    // Settings for the peer's token address with a stored refresh token.
    QString Settings(const THttpPeer& peer) {
        const QString path = FDir.filePath(QStringLiteral("s%1.conf").arg(++FFiles));
        TConfig config(path);
        const TOAuthClient client = Client(peer);
        config.SetOAuthProvider(client.Provider);
        config.SetOAuthTokenUrl(client.TokenUrl.toString());
        config.SetOAuthClientId(client.ClientId);
        config.SetReadTimeout(client.ReadTimeout);
        config.SetOAuthRefreshToken(Account, "rt-old");
        return path;
    }

private slots:
    // One request with each kind of answer: up to the bound it is read; a larger one is refused
    // before it is all in (the server could not send all it meant to), a slow one in time.
    void answersAreBounded_data() {
        QTest::addColumn<TMode>("mode");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error"); // empty: the answer is read
        const qsizetype bound = TOAuthHttpExchange::MaxAnswerBytes;
        // clang-format off
        QTest::newRow("small") << TMode::hmAnswer << PaddedAnswer(100) << QString();
        QTest::newRow("at the bound") << TMode::hmAnswer << PaddedAnswer(bound) << QString();
        QTest::newRow("a byte over the bound") << TMode::hmAnswer << PaddedAnswer(bound + 1) << TooLarge;
        QTest::newRow("1 GiB announced") << TMode::hmAnnounced << QByteArray() << TooLarge;
        QTest::newRow("no length, no end") << TMode::hmEndless << QByteArray() << TooLarge;
        QTest::newRow("chunks without end") << TMode::hmChunked << QByteArray() << TooLarge;
        QTest::newRow("body dripped") << TMode::hmDripBody << QByteArray() << TooSlow;
        QTest::newRow("head dripped") << TMode::hmDripHead << PaddedAnswer(100) << TooSlow;
        QTest::newRow("stalled") << TMode::hmStall << QByteArray() << TooSlow;
        // clang-format on
    }

    void answersAreBounded() {
        QFETCH(TMode, mode);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        THttpPeer peer;
        peer.Mode = mode;
        peer.Answer = answer;
        const QUrl url = peer.Url(QStringLiteral("/token"));
        try {
            const QJsonObject read = PostOAuthForm(url, QUrlQuery(QStringLiteral("grant_type=x")), 1);
            QVERIFY2(error.isEmpty(), "an answer beyond the bounds was read");
            QCOMPARE(read.value(QLatin1String("access_token")).toString(), QStringLiteral("at-1"));
        } catch (const EOAuthError& e) {
            QVERIFY2(!error.isEmpty(), e.what());
            QVERIFY2(e.Message().startsWith(QStringLiteral("The sign-in server ") + url.toString()),
                     e.what());
            QVERIFY2(e.Message().contains(error), e.what());
            QCOMPARE(e.Kind(), error == TooLarge ? TErrorKind::ekFormat : TErrorKind::ekConnection);
        }
        QVERIFY2(peer.Sent < THttpPeer::StreamLimit, "the whole stream was read");
    }

    // Each request of the sign-in follows the same bounds.
    void everyRequestIsBounded_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<TMode>("mode");
        QTest::addColumn<QString>("error");
        // clang-format off
        QTest::newRow("renewal, stalled") << "renewal" << TMode::hmStall << TooSlow;
        QTest::newRow("renewal, endless") << "renewal" << TMode::hmEndless << TooLarge;
        QTest::newRow("device code, dripped") << "device code" << TMode::hmDripBody << TooSlow;
        QTest::newRow("device code, 1 GiB") << "device code" << TMode::hmAnnounced << TooLarge;
        QTest::newRow("device token, stalled") << "device token" << TMode::hmStall << TooSlow;
        QTest::newRow("device token, chunks") << "device token" << TMode::hmChunked << TooLarge;
        QTest::newRow("browser code exchange, stalled") << "browser" << TMode::hmStall << TooSlow;
        QTest::newRow("browser code exchange, 1 GiB") << "browser" << TMode::hmAnnounced << TooLarge;
        // clang-format on
    }

    void everyRequestIsBounded() {
        QFETCH(QString, request);
        QFETCH(TMode, mode);
        QFETCH(QString, error);
        THttpPeer peer;
        // The device code is granted at once, with the shortest poll interval.
        THttpPeer device;
        device.Answer =
            R"({"device_code":"dc-1","user_code":"ABCD","verification_uri":"https://example.test/",)"
            R"("interval":1})";
        peer.Mode = mode;
        TOAuthClient client = Client(peer);
        try {
            if (request == QLatin1String("renewal")) {
                TConfig config(Settings(peer));
                TOAuthTokens(config, Account).AccessToken(false);
            } else if (request == QLatin1String("device code")) {
                TDeviceSignIn(client).Start();
            } else if (request == QLatin1String("device token")) {
                client.DeviceUrl = device.Url(QStringLiteral("/device"));
                TDeviceSignIn signIn(client);
                signIn.Start();
                signIn.Wait();
            } else {
                TBrowser browser({QStringLiteral("code=ac-1&state=STATE")});
                TBrowserSignIn::Run(
                    client, Account, [&](const QUrl& url) { browser.Open(url); }, 30);
            }
            QFAIL("an answer beyond the bounds was taken");
        } catch (const EOAuthError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("The sign-in server ")), e.what());
            QVERIFY2(e.Message().contains(error), e.what());
        }
        QVERIFY2(peer.Sent < THttpPeer::StreamLimit, "the whole stream was read");
    }

    // A renewal answer without a refresh token (Google sends none) leaves the stored one in place.
    // Secrets and tokens may hold any character: the server must read back exactly what was sent.
    void formValuesAreEscaped() {
        QUrlQuery form;
        const QString value = QStringLiteral("a+b c&d=e%f/\u00e4~");
        form.addQueryItem(QStringLiteral("refresh_token"), value);
        form.addQueryItem(QStringLiteral("k+y"), QStringLiteral("1"));
        const QByteArray body = FormBody(form);
        QCOMPARE(body, QByteArray("refresh_token=a%2Bb%20c%26d%3De%25f%2F%C3%A4~&k%2By=1"));
        // As a server decodes application/x-www-form-urlencoded: "+" is a space.
        QUrlQuery read(QString::fromLatin1(QByteArray(body).replace('+', ' ')));
        QCOMPARE(read.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded), value);
    }

    void renewalKeepsOrReplacesTheRefreshToken_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("stored");
        const QByteArray start = R"({"access_token":"at-2","token_type":"Bearer","expires_in":3600)";
        // clang-format off
        QTest::newRow("none in the answer") << start + "}" << QByteArray("rt-old");
        QTest::newRow("an empty one") << start + R"(,"refresh_token":""})" << QByteArray("rt-old");
        QTest::newRow("a new one") << start + R"(,"refresh_token":"rt-new"})" << QByteArray("rt-new");
        // clang-format on
    }

    void renewalKeepsOrReplacesTheRefreshToken() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, stored);
        THttpPeer peer;
        peer.Answer = answer;
        TConfig config(Settings(peer));
        TOAuthTokens tokens(config, Account);
        QCOMPARE(tokens.AccessToken(false), QByteArray("at-2"));
        QCOMPARE(peer.Requests.size(), 1);
        QVERIFY2(peer.Requests.first().contains("grant_type=refresh_token&refresh_token=rt-old&"),
                 peer.Requests.first().constData());
        QCOMPARE(TConfig(config.FilePath()).OAuthRefreshToken(Account), stored);
        QVERIFY(tokens.IsSignedIn());
    }

    // The access token is renewed once it is within a minute of its end on the tokens' clock,
    // and the new one's lifetime counts on that clock too.
    void renewsOnlyNearTheEnd() {
        THttpPeer peer;
        TConfig config(Settings(peer));
        TOAuthTokens tokens(config, Account);
        const QDateTime start = QDateTime::currentDateTimeUtc();
        qint64 ahead = 0;
        tokens.SetClock([&] { return start.addSecs(ahead); });
        TOAuthGrant grant;
        grant.AccessToken = "at-0";
        grant.Expires = start.addSecs(3600);
        tokens.Store(grant);
        // clang-format off
        const struct { qint64 Ahead; QByteArray Token; int Requests; } steps[] = {
            {0, "at-0", 0},
            {3600 - 61, "at-0", 0},
            {3600 - 60, "at-1", 1},
            {3600 - 60, "at-1", 1},
            {2 * 3600 - 121, "at-1", 1},
            {2 * 3600 - 120, "at-1", 2},
        };
        // clang-format on
        for (const auto& step : steps) {
            ahead = step.Ahead;
            QCOMPARE(tokens.AccessToken(false), step.Token);
            QCOMPARE(peer.Requests.size(), step.Requests);
        }
    }

    // Answers on the loopback port that do not carry this sign-in's state come from someone else:
    // ignored, and the right one that follows still signs in.
    void browserIgnoresForeignAnswers_data() {
        QTest::addColumn<QString>("foreign");
        // clang-format off
        QTest::newRow("another state") << "code=ac-forged&state=forged";
        QTest::newRow("no state") << "code=ac-forged";
        QTest::newRow("a refusal with another state") << "error=access_denied&state=forged";
        QTest::newRow("a state that only starts alike") << "code=ac-forged&state=STATEx";
        // clang-format on
    }

    void browserIgnoresForeignAnswers() {
        QFETCH(QString, foreign);
        THttpPeer peer;
        TBrowser browser({foreign, QStringLiteral("code=ac-1&state=STATE")});
        const TOAuthGrant grant = TBrowserSignIn::Run(
            Client(peer), Account, [&](const QUrl& url) { browser.Open(url); }, 30);
        QCOMPARE(grant.AccessToken, QByteArray("at-1"));
        QCOMPARE(peer.Requests.size(), 1);
        QVERIFY2(peer.Requests.first().contains("code=ac-1&"), peer.Requests.first().constData());
        // The exchange names the loopback address exactly as the authorization request did.
        const QByteArray redirect =
            "redirect_uri=" + QUrl::toPercentEncoding(browser.Redirect().toString()) + '&';
        QVERIFY2(browser.Redirect().port() > 0 && peer.Requests.first().contains(redirect),
                 peer.Requests.first().constData());
    }
};

QTEST_GUILESS_MAIN(TestOAuthHttpWire)
#include "tst_oauthhttpwire.moc"
