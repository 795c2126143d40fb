// How the settings and a login's credentials reach the engine, the way every front end hands them.
#include "settings/EConfigError.h"
#include "settings/EngineSettings.h"
#include "settings/TSecretStore.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"

#include <QTemporaryDir>
#include <QtTest>

// A keychain that holds the pass phrase and counts how often it is opened and read.
class TCountingSecrets : public TSecretStore {
public:
    // Counts the lookups for all names, not just the pass phrase, so a total of 1 also shows that
    // no other secret was asked for.
    int Reads = 0;
    QString Place() const override { return QStringLiteral("counted"); }
    std::optional<QByteArray> Read(const QString& name) override {
        ++Reads;
        if (name == u"ContainerPassphrase")
            return QByteArray("kept in the keychain");
        return std::nullopt;
    }
    // Writes and removals are dropped, so the answers stay the same however often the store is
    // used.
    void Write(const QString&, const QByteArray&) override {}
    void Remove(const QString&) override {}
};

// The tests share one temporary directory, and a fresh settings file for each configuration keeps
// their values apart.
class TestEngineSettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;

    // The counter is static and raised before use, so the names run settings1.conf, settings2.conf
    // and so on; a repeated name would let one data row read what an earlier row stored.
    QString NewSettings() const {
        static int count = 0;
        return FDir.filePath(QStringLiteral("settings%1.conf").arg(++count));
    }

private slots:
    // The first three columns are the settings, the last two the credentials expected from them.
    void smtpCredentials_data() {
        QTest::addColumn<bool>("requiresLogin");
        QTest::addColumn<bool>("reuse");
        QTest::addColumn<QString>("smtpUser");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // Without a login both fields must come out empty, even though a user and a password are
        // stored and reuse is on.
        QTest::newRow("no login, reuse") << false << true << "relay" << QString() << QString();
        QTest::newRow("no login, own") << false << false << "relay" << QString() << QString();
        // Reuse hands over the IMAP login passed in by the caller and ignores the stored "relay"
        // and "smtp pass".
        QTest::newRow("login, reuse") << true << true << "relay"
                                      << "bob@example.test"
                                      << "imap pass";
        QTest::newRow("login, own") << true << false << "relay"
                                    << "relay"
                                    << "smtp pass";
        // An empty SMTP user switches authentication off, whatever password is stored.
        QTest::newRow("login, own, no user") << true << false << QString() << QString() << "smtp pass";
    }

    void smtpCredentials() {
        QFETCH(bool, requiresLogin);
        QFETCH(bool, reuse);
        QFETCH(QString, smtpUser);
        QFETCH(QString, user);
        QFETCH(QString, password);
        TConfig config(NewSettings());
        config.SetSMTPRequiresLogin(requiresLogin);
        config.SetSMTPReuseCredentials(reuse);
        config.SetSMTPUser(smtpUser);
        // Stored for every row, so the empty password in the rows without a login is a result of
        // the choice and not of a missing value.
        config.SetSMTPPassword(QStringLiteral("smtp pass"));
        const TSmtpCredentials smtp =
            SmtpCredentials(config, QStringLiteral("bob@example.test"), QStringLiteral("imap pass"));
        QCOMPARE(smtp.User, user);
        QCOMPARE(smtp.Password, password);
    }

    // Each application decides TLS anew and opens no connection without ensureRoot.
    void imapEndpointAndOptions() {
        TConfig config(NewSettings());
        config.SetImapServer(QStringLiteral("imap.example.test"));
        config.SetImapPort(1993);
        // TLS is off although the port is 1993: the setting decides, and no guess from the port
        // number may override it.
        config.SetImapSSL(false);
        config.SetCaFile(QStringLiteral("/etc/stowbox/ca.pem"));
        // Three different numbers, so that two timeouts swapped on their way to the engine would
        // show up in the comparisons.
        config.SetConnectTimeout(7);
        config.SetReadTimeout(11);
        config.SetDeliveryTimeout(13);
        config.SetContainerPassphrase("a phrase of our own");
        TStorageEngine engine;
        ApplyEngineSettings(engine, config, QStringLiteral("bob"), QStringLiteral("pw"), false);
        const TEndpoint& imap = engine.Imap().endpoint();
        QCOMPARE(imap.host, QStringLiteral("imap.example.test"));
        QCOMPARE(imap.port, quint16(1993));
        QCOMPARE(imap.implicitTls, false);
        QCOMPARE(imap.caFile, QStringLiteral("/etc/stowbox/ca.pem"));
        QCOMPARE(imap.connectTimeoutSeconds, 7);
        QCOMPARE(imap.readTimeoutSeconds, 11);
        QCOMPARE(engine.Options().DeliveryTimeout, 13);
        // Files must be encrypted with the user's pass phrase, not the default.
        QCOMPARE(engine.Options().ContainerPassphrase, QByteArray("a phrase of our own"));
        QVERIFY(!engine.Imap().isConnected());
        // Neither value was set above, so this line and the next pin the defaults: container
        // format 1 and sending by SMTP.
        QCOMPARE(engine.Options().ContainerFormat, 1);
        QCOMPARE(engine.Options().UploadMethod, TUploadMethod::umSmtp);
        config.SetUploadMethod(QStringLiteral("append"));
        // The same engine is used again, so a new application must replace the options left by the
        // one before.
        ApplyEngineSettings(engine, config, QStringLiteral("bob"), QStringLiteral("pw"), false);
        QCOMPARE(engine.Options().UploadMethod, TUploadMethod::umAppend);
        config.SetUploadMethod(QStringLiteral("smtp"));

        // Format 2 writes with the account's own salt.
        config.SetContainerFormat(2);
        ApplyEngineSettings(engine, config, QStringLiteral("bob"), QStringLiteral("pw"), false);
        QCOMPARE(engine.Options().ContainerFormat, 2);
        // The salt belongs to the user name given to ApplyEngineSettings. Asking the settings for
        // it a second time must return the same bytes, or the comparison fails.
        QCOMPARE(engine.Options().ContainerSalt, config.ContainerSalt(QStringLiteral("bob")));
        // Two empty salts would also be equal, so the length is checked as well.
        QCOMPARE(engine.Options().ContainerSalt.size(), 16);
        config.SetContainerFormat(1);

        config.SetImapSSL(true);
        ApplyEngineSettings(engine, config, QStringLiteral("bob"), QStringLiteral("pw"), false);
        // The endpoint is fetched anew to read what the latest application set; turning TLS on
        // must leave the configured port alone.
        QCOMPARE(engine.Imap().endpoint().implicitTls, true);
        QCOMPARE(engine.Imap().endpoint().port, quint16(1993));
    }

    // Read on first use, the pass phrase comes from the keychain only when a transfer asks for it,
    // and then once; read now, at once as before.
    void passphraseReadOnFirstUse_data() {
        QTest::addColumn<bool>("later");
        QTest::newRow("now") << false;
        QTest::newRow("on first use") << true;
    }

    void passphraseReadOnFirstUse() {
        QFETCH(bool, later);
        TConfig config(NewSettings());
        const auto secrets = std::make_shared<TCountingSecrets>();
        int opened = 0;
        // An opener instead of a ready store lets the test count opening and reading separately.
        // It returns the same object each time, so Reads adds up over repeated openings.
        config.SetSecretStoreOpener([&] {
            ++opened;
            return secrets;
        });
        TStorageEngine engine;
        ApplyEngineSettings(engine, config, QStringLiteral("bob"), QStringLiteral("pw"), false,
                            later ? TPassphraseRead::prOnFirstUse : TPassphraseRead::prNow);
        // Right after applying, prNow has opened and read once, while prOnFirstUse has not touched
        // the keychain yet.
        QCOMPARE(opened, later ? 0 : 1);
        QCOMPARE(secrets->Reads, later ? 0 : 1);
        QCOMPARE(engine.ContainerPassphrase(), QByteArray("kept in the keychain"));
        // The second request must be answered from the value already held; another trip to the
        // keychain would raise Reads to 2.
        QCOMPARE(engine.ContainerPassphrase(), QByteArray("kept in the keychain"));
        // Both rows end at one: 1 + 0 when read at once, 0 + 1 when read on first use.
        QCOMPARE(opened, 1);
        QCOMPARE(secrets->Reads, 1);
    }

    void portOutOfRange_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("port");
        // The values are chosen to look different once cut to 16 bits: 65536 becomes 0 and -1
        // becomes 65535, so the range has to be checked on the full int.
        QTest::newRow("IMAP 65536") << "ImapPort" << 65536;
        QTest::newRow("IMAP -1") << "ImapPort" << -1;
        QTest::newRow("SMTP 0") << "SMTPPort" << 0;
        // 66123 cut to 16 bits is 587, a valid port; a check made after the narrowing would let it
        // through.
        QTest::newRow("SMTP 65536 + 587") << "SMTPPort" << 65536 + 587;
    }

    void portOutOfRange() {
        QFETCH(QString, key);
        QFETCH(int, port);
        TConfig config(NewSettings());
        // The setters stand outside the try block: they must take the bad number, and the refusal
        // has to come from ApplyEngineSettings.
        if (key == u"ImapPort")
            config.SetImapPort(port);
        else
            config.SetSMTPPort(port);
        TStorageEngine engine;
        try {
            ApplyEngineSettings(engine, config, QStringLiteral("bob"), QStringLiteral("pw"), false);
            QFAIL("a port outside 1 to 65535 was accepted");
        } catch (const EConfigError& e) {
            const QString message = QString::fromUtf8(e.what());
            // The message must name both the key and the number, so that the user can find the
            // wrong entry.
            QVERIFY2(message.contains(key) && message.contains(QString::number(port)), e.what());
        }
    }
};

// A guiless main gives the tests a QCoreApplication without a display. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestEngineSettings)
#include "tst_enginesettings.moc"
