#include "settings/SettingsKeys.h"
#include "settings/TKeychainSecrets.h"
#include "settings/UConfig.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Secrets in a real Secret Service: gnome-keyring in a private D-Bus session, which
// tests/support/with-keyring starts around this test.
class TestKeychain : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;

private slots:
    void initTestCase() {
        if (!TKeychainSecrets::IfAvailable(FDir.filePath(QStringLiteral("probe.conf")))) {
            if (qEnvironmentVariableIsSet("STOWBOX_TEST_KEYRING"))
                QFAIL("gnome-keyring runs in this session, but the keychain did not answer");
            QSKIP("no Secret Service here: run through tests/support/with-keyring (dbus-run-session and "
                  "gnome-keyring-daemon)");
        }
    }

    void secretsLiveInTheKeychainOnly() {
        const QString file = FDir.filePath(QStringLiteral("a.conf"));
        TConfig config(file);
        config.SetSMTPPassword(QStringLiteral("file password"));
        UseDesktopKeychain(config);
        QCOMPARE(config.SecretPlace(), QStringLiteral("the desktop's keychain"));
        QCOMPARE(config.SMTPPassword(), QStringLiteral("file password")); // not yet moved: read from the file

        config.SetSMTPPassword(QStringLiteral("pässword"));
        config.SetContainerPassphrase("my own phrase");
        const QSettings raw(file, QSettings::IniFormat);
        for (const char* key :
             {SettingsKeys::SMTPFlag, SettingsKeys::ContainerFlag, SettingsKeys::ContainerPassphrase})
            QVERIFY2(!raw.contains(key), key);

        // Another store object, as the next run makes, finds them in the keyring.
        TConfig again(file);
        UseDesktopKeychain(again);
        QCOMPARE(again.SMTPPassword(), QStringLiteral("pässword"));
        QCOMPARE(again.ContainerPassphrase(), QByteArray("my own phrase"));
        QVERIFY(!again.UsesSharedPassphrase());

        // Another settings file has secrets of its own.
        TConfig other(FDir.filePath(QStringLiteral("b.conf")));
        UseDesktopKeychain(other);
        QCOMPARE(other.SMTPPassword(), QString());
        QVERIFY(other.UsesSharedPassphrase());

        again.SetSMTPPassword(QString());
        again.SetContainerPassphrase("GravelMoonQuietFerns");
        TConfig cleared(file);
        UseDesktopKeychain(cleared);
        QCOMPARE(cleared.SMTPPassword(), QString());
        QVERIFY(cleared.UsesSharedPassphrase());
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
