// The sign-in settings: which authorization server addresses may be used, what a preset fills
// in, and where an account's refresh token is kept (never in the clear).
#include "BuildSettings.h"
#include "settings/EConfigError.h"
#include "settings/OAuthPresets.h"
#include "settings/TSecretStore.h"
#include "settings/UConfig.h"

#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

// Stands in for a keychain and keeps its map public, so a test can look at what was stored without
// going through TConfig.
class TMemorySecrets : public TSecretStore {
public:
    QString Place() const override { return QStringLiteral("memory"); }
    std::optional<QByteArray> Read(const QString& name) override {
        const auto it = Values.find(name);
        // A missing name gives nullopt, which differs from a stored empty value. The optional type
        // is spelled out because the two branches of the conditional have no common type
        // otherwise.
        return it == Values.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    void Write(const QString& name, const QByteArray& value) override { Values[name] = value; }
    void Remove(const QString& name) override { Values.erase(name); }
    std::map<QString, QByteArray> Values;
};

// Reads the raw bytes on disk instead of asking the settings, since a getter would hand back the
// decoded secret. A file that can't be opened gives an empty array.
QByteArray FileText(const TConfig& config) {
    QFile file(config.FilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestOAuthSettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    int FCount = 0;
    // Raised before use, so the files are s1.conf, s2.conf and so on, and no data row sees the
    // values of another.
    QString NewFile() { return FDir.filePath(QStringLiteral("s%1.conf").arg(++FCount)); }

private slots:
    void allowedAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://login.example.com/oauth2/token" << true;
        QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:37900/token" << true;
        QTest::newRow("http on another loopback address") << "http://127.0.0.2/token" << true;
        QTest::newRow("http on ::1") << "http://[::1]:8080/token" << true;
        QTest::newRow("http on localhost") << "http://localhost/token" << true;
        QTest::newRow("http elsewhere") << "http://login.example.com/token" << false;
        QTest::newRow("http on a LAN address") << "http://192.168.1.5/token" << false;
        // Contains the loopback address only as the start of a longer DNS name, which may resolve
        // to any host; a prefix test would wrongly accept it.
        QTest::newRow("a name that starts like loopback") << "http://127.0.0.1.example.com/token" << false;
        QTest::newRow("localhost as a subdomain") << "http://localhost.example.com/token" << false;
        // Refused in spite of https: the scheme alone is not enough.
        QTest::newRow("user info") << "https://user:pw@login.example.com/token" << false;
        QTest::newRow("other scheme") << "ftp://login.example.com/token" << false;
        QTest::newRow("no host") << "https:///token" << false;
        // Without a scheme this parses as a relative path, with neither scheme nor host.
        QTest::newRow("not an address") << "login.example.com" << false;
    }

    void allowedAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // The free function and the setter are checked against the same row, so the two can't
        // drift apart.
        QCOMPARE(IsAllowedOAuthUrl(url), allowed);
        TConfig config(NewFile());
        if (allowed) {
            config.SetOAuthTokenUrl(url);
            QCOMPARE(config.OAuthTokenUrl(), url);
            return;
        }
        QVERIFY_THROWS_EXCEPTION(EConfigError, config.SetOAuthTokenUrl(url));
        // A hand-edited file is refused on reading too: a token must not go there.
        QSettings(config.FilePath(), QSettings::IniFormat).setValue("OAuthTokenUrl", url);
        // The setter would have refused this value, so it was written past TConfig; the getter
        // therefore has to check for itself.
        QVERIFY_THROWS_EXCEPTION(EConfigError, config.OAuthTokenUrl());
    }

    void presetsFillTheServerAndScopes_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("authorize");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("scopes");
        // The empty device column means that this preset has no device address, and an old one
        // must not survive it.
        QTest::newRow("google") << "google"
                                << "https://accounts.google.com/o/oauth2/v2/auth" << QString()
                                << "https://mail.google.com/";
        // The capital letter is deliberate: provider names are matched without regard to case and
        // read back in lower case.
        QTest::newRow("microsoft") << "Microsoft"
                                   << "https://login.microsoftonline.com/common/oauth2/v2.0/authorize"
                                   << "https://login.microsoftonline.com/common/oauth2/v2.0/devicecode"
                                   << "https://outlook.office.com/IMAP.AccessAsUser.All "
                                      "https://outlook.office.com/SMTP.Send offline_access";
    }

    void presetsFillTheServerAndScopes() {
        QFETCH(QString, provider);
        QFETCH(QString, authorize);
        QFETCH(QString, device);
        QFETCH(QString, scopes);
        TConfig config(NewFile());
        // Planted before the preset is applied. The google row expects an empty address
        // afterwards, so a preset has to clear what it does not supply, or the sign-in would mix
        // two servers.
        config.SetOAuthDeviceUrl("https://stale.example.com/device");
        config.SetOAuthProvider(provider);
        QCOMPARE(config.OAuthProvider(), provider.toLower());
        QCOMPARE(config.OAuthAuthorizeUrl(), authorize);
        QVERIFY(config.OAuthTokenUrl().startsWith("https://"));
        QCOMPARE(config.OAuthDeviceUrl(), device);
        QCOMPARE(config.OAuthScopes(), scopes);
        // custom keeps what the preset wrote, for the user to change.
        config.SetOAuthProvider("custom");
        QCOMPARE(config.OAuthAuthorizeUrl(), authorize);
        // An unknown provider name is an error and does not fall back to custom.
        QVERIFY_THROWS_EXCEPTION(EConfigError, config.SetOAuthProvider("yahoo"));
    }

    void signInMethod() {
        TConfig config(NewFile());
        // A new settings file signs in by password; OAuth has to be chosen.
        QCOMPARE(config.AuthMethod(), QStringLiteral("password"));
        QVERIFY(!config.UsesOAuth());
        // Spaces and capitals are tolerated on input, so " OAuth2 " selects the same method as
        // oauth2.
        config.SetAuthMethod(" OAuth2 ");
        QVERIFY(config.UsesOAuth());
        QVERIFY_THROWS_EXCEPTION(EConfigError, config.SetAuthMethod("kerberos"));
        // Goes round the setter, which refuses this value, to show that reading an unknown method
        // throws instead of quietly picking one.
        QSettings(config.FilePath(), QSettings::IniFormat).setValue("AuthMethod", "kerberos");
        QVERIFY_THROWS_EXCEPTION(EConfigError, config.AuthMethod());
        // With no client id set, the one compiled into the build is used; a user's own id replaces
        // it below.
        QCOMPARE(config.OAuthClientId(), QString::fromUtf8(BuildSettings::OAuthClientId));
        config.SetOAuthClientId(" my-client ");
        QCOMPARE(config.OAuthClientId(), QStringLiteral("my-client"));
    }

    // Per account, protected in the file or in the secret store, and gone when removed.
    void refreshTokensPerAccount_data() {
        QTest::addColumn<bool>("keychain");
        QTest::newRow("settings file") << false;
        QTest::newRow("secret store") << true;
    }

    void refreshTokensPerAccount() {
        QFETCH(bool, keychain);
        TConfig config(NewFile());
        // Created for both rows but handed to the settings only in the second, so in the first it
        // must stay empty.
        const auto store = std::make_shared<TMemorySecrets>();
        if (keychain)
            config.SetSecretStore(store);
        // Stored under "Alice" and read back as "alice": the account key ignores case, so a login
        // typed differently still finds its token.
        config.SetOAuthRefreshToken("Alice@example.test", "rt-alice-SECRET");
        config.SetOAuthRefreshToken("bob@example.test", "rt-bob-SECRET");
        QCOMPARE(config.OAuthRefreshToken("alice@example.test"), QByteArray("rt-alice-SECRET"));
        QCOMPARE(config.OAuthRefreshToken("bob@example.test"), QByteArray("rt-bob-SECRET"));
        // An account without a token gives an empty value and no exception.
        QVERIFY(config.OAuthRefreshToken("carol@example.test").isEmpty());
        // Both tokens end in the same marker word, so one search of the file covers them; it must
        // be absent in either storage place.
        QVERIFY2(!FileText(config).contains("SECRET"), FileText(config).constData());
        // One entry per account: 2 in the secret store, or 0 when the tokens are kept in the
        // settings file.
        QCOMPARE(store->Values.size(), keychain ? size_t(2) : size_t(0));
        // Storing an empty token is how one is removed, and the other account's token must survive
        // it.
        config.SetOAuthRefreshToken("alice@example.test", {});
        QVERIFY(config.OAuthRefreshToken("alice@example.test").isEmpty());
        QCOMPARE(config.OAuthRefreshToken("bob@example.test"), QByteArray("rt-bob-SECRET"));
        config.SetOAuthClientSecret("client-SECRET");
        QCOMPARE(config.OAuthClientSecret(), QStringLiteral("client-SECRET"));
        // The file is read again because the client secret was stored after the first search.
        QVERIFY(!FileText(config).contains("SECRET"));
    }
};

QTEST_GUILESS_MAIN(TestOAuthSettings)
#include "tst_oauthsettings.moc"
