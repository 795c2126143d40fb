#include "settings/EConfigError.h"
#include "settings/SettingsKeys.h"
#include "settings/UConfig.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The settings store on a private settings file.
class TestConfig : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    QString FFile;

    QSettings Raw() const { return QSettings(FFile, QSettings::IniFormat); }
    void WriteRaw(std::initializer_list<std::pair<const char*, QVariant>> values) {
        QSettings raw(FFile, QSettings::IniFormat);
        for (const auto& [key, value] : values)
            raw.setValue(key, value);
    }

private slots:
    void init() {
        QVERIFY(FDir.isValid());
        FFile = FDir.filePath(QStringLiteral("Stowbox.conf"));
        QFile::remove(FFile);
        QFile::remove(FDir.filePath(SettingsKeys::UserNameFileName));
    }

    void firstRunWritesTheEightDefaults() {
        TConfig config(FFile);
        QCOMPARE(config.ImapServer(), QStringLiteral("imap.gmail.com"));
        QCOMPARE(config.ImapPort(), 993);
        QCOMPARE(config.ImapSSL(), true);
        QCOMPARE(config.SMTPServer(), QStringLiteral("smtp.gmail.com"));
        QCOMPARE(config.SMTPPort(), 587);
        QCOMPARE(config.SMTPTLS(), true);
        QCOMPARE(config.SMTPRequiresLogin(), true);
        QCOMPARE(config.SMTPReuseCredentials(), true);
        QCOMPARE(config.SMTPUser(), QString());
        QCOMPARE(config.SMTPPassword(), QString());
        QCOMPARE(Raw().allKeys().size(), 8);
        QVERIFY(!Raw().contains(SettingsKeys::SMTPFlag));
        // The platform's additions read their defaults without being written.
        QCOMPARE(config.ContainerPassphrase(), QByteArray("GravelMoonQuietFerns"));
        QCOMPARE(config.CaFile(), QString());
        QCOMPARE(config.ConnectTimeout(), 30);
        QCOMPARE(config.ReadTimeout(), 120);
        QCOMPARE(config.DeliveryTimeout(), 120);
    }

    void settingsFileIsPrivate() {
        TConfig config(FFile);
        config.SetSMTPPassword(QStringLiteral("secret"));
        QCOMPARE(QFile::permissions(FFile) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(!(QFile::permissions(FFile) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther)));
    }

    // A file made by hand (or an older version) readable by others becomes private on the next
    // write, before anything secret sits in it for long.
    void existingOpenFileIsMadePrivateByAWrite() {
        {
            QFile file(FFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nImapServer=mail.test\n");
        }
        QVERIFY(QFile::setPermissions(FFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                 QFile::ReadOther));
        TConfig config(FFile);
        config.SetSMTPPassword(QStringLiteral("secret"));
        QVERIFY(!(QFile::permissions(FFile) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
        QCOMPARE(config.ImapServer(), QStringLiteral("mail.test"));
    }

    void missingImapServerRewritesEveryDefault() {
        WriteRaw({{SettingsKeys::ImapPort, 1143}, {SettingsKeys::SMTPUser, QStringLiteral("kept")}});
        TConfig config(FFile);
        QCOMPARE(config.ImapPort(), 993);
        QCOMPARE(config.ImapServer(), QStringLiteral("imap.gmail.com"));
        QCOMPARE(config.SMTPUser(), QStringLiteral("kept"));
    }

    // Defaults would send the password to the default provider: a file that exists but cannot be
    // read as settings is an error naming it and the line, and stays as it was.
    void damagedFileIsAnError_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("line");
        QTest::newRow("binary garbage") << QByteArray("\x7f"
                                                      "ELF\x02\x01\x01\x00\x00\xff\xfe\n",
                                                      13)
                                        << 1;
        QTest::newRow("truncated in the middle of a line")
            << QByteArray("[General]\nImapServer=imap.example.test\nImapPort=99") << 3;
        QTest::newRow("truncated in the middle of a key")
            << QByteArray("[General]\nImapServer=mail.test\nImapP\n") << 3;
        QTest::newRow("not UTF-8") << QByteArray("[General]\nImapServer=caf\xe9.test\n") << 2;
        QTest::newRow("control character") << QByteArray("[General]\nImapServer=a\x1b[2Jb\n") << 2;
    }

    void damagedFileIsAnError() {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        {
            QFile file(FFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        try {
            TConfig config(FFile);
            QFAIL(qPrintable("read as settings, ImapServer " + config.ImapServer()));
        } catch (const EConfigError& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains(FFile) && text.contains(QStringLiteral("line %1:").arg(line)), e.what());
        }
        QFile file(FFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    void readableFilesStayReadable_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("server");
        QTest::newRow("empty file gets the defaults") << QByteArray() << "imap.gmail.com";
        QTest::newRow("comments, blanks, CRLF and tabs")
            << QByteArray("; mine\r\n# also\r\n\r\n[General]\r\nImapServer = \tmail.test\r\n") << "mail.test";
        QTest::newRow("non-ASCII value")
            << QByteArray("[General]\nImapServer=m\xc3\xbc.test\n") << QString::fromUtf8("m\xc3\xbc.test");
    }

    void readableFilesStayReadable() {
        QFETCH(QByteArray, content);
        QFETCH(QString, server);
        {
            QFile file(FFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(TConfig(FFile).ImapServer(), server);
    }

    void presentImapServerWritesNothing() {
        WriteRaw(
            {{SettingsKeys::ImapServer, QStringLiteral("mail.example.test")}, {SettingsKeys::ImapSSL, 1}});
        TConfig config(FFile);
        QCOMPARE(config.ImapServer(), QStringLiteral("mail.example.test"));
        QCOMPARE(Raw().allKeys().size(), 2);
        try {
            config.ImapPort();
            QFAIL("a missing port must not read");
        } catch (const EConfigError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"\"ImapPort\""), e.what());
        }
        config.SetImapPort(1993);
        QCOMPARE(config.ImapPort(), 1993);
    }

    void integerAndBooleanRules_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("asBoolean");
        QTest::newRow("one") << QVariant(1) << true << true;
        QTest::newRow("zero") << QVariant(0) << true << false;
        QTest::newRow("two reads true") << QVariant(2) << true << true;
        QTest::newRow("negative") << QVariant(-1) << true << true;
        QTest::newRow("text") << QVariant(QStringLiteral("yes")) << false << false;
        QTest::newRow("beyond 32 bits") << QVariant(QStringLiteral("4294967296")) << false << false;
        QTest::newRow("empty") << QVariant(QString()) << false << false;
    }

    void integerAndBooleanRules() {
        QFETCH(QVariant, stored);
        QFETCH(bool, readable);
        QFETCH(bool, asBoolean);
        TConfig config(FFile);
        WriteRaw({{SettingsKeys::SMTPTLS, stored}});
        if (readable) {
            QCOMPARE(config.SMTPTLS(), asBoolean);
        } else {
            QVERIFY_THROWS_EXCEPTION(EConfigError, config.SMTPTLS());
        }
    }

    void booleanIsWrittenAsOneOrZero() {
        TConfig config(FFile);
        WriteRaw({{SettingsKeys::ImapSSL, 2}});
        config.SetImapSSL(config.ImapSSL());
        QCOMPARE(Raw().value(SettingsKeys::ImapSSL).toString(), QStringLiteral("1"));
        config.SetImapSSL(false);
        QCOMPARE(Raw().value(SettingsKeys::ImapSSL).toString(), QStringLiteral("0"));
    }

    void listValueIsNotAString() {
        TConfig config(FFile);
        WriteRaw({{SettingsKeys::SMTPUser, QStringList{QStringLiteral("a"), QStringLiteral("b")}}});
        QVERIFY_THROWS_EXCEPTION(EConfigError, config.SMTPUser());
    }

    void passwordIsStoredProtected_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << QString();
        QTest::newRow("one byte") << QStringLiteral("x");
        QTest::newRow("two bytes") << QStringLiteral("xy");
        QTest::newRow("three bytes") << QStringLiteral("xyz");
        QTest::newRow("quote space backslash") << QStringLiteral("p a\"s\\s");
        QTest::newRow("non-ASCII") << QStringLiteral("pässwörd");
    }

    void passwordIsStoredProtected() {
        QFETCH(QString, password);
        TConfig config(FFile);
        config.SetSMTPPassword(password);
        const QString stored = Raw().value(SettingsKeys::SMTPFlag).toString();
        const qsizetype bytes = password.toUtf8().size();
        QCOMPARE(stored.size(), 4 * ((bytes + 2) / 3));
        if (!password.isEmpty())
            QVERIFY(!stored.contains(password));
        QCOMPARE(config.SMTPPassword(), password);
        config.SetSMTPPassword(password);
        QCOMPARE(Raw().value(SettingsKeys::SMTPFlag).toString(), stored); // same text every time
    }

    void userNameFile() {
        TConfig config(FFile);
        QCOMPARE(config.UserNameFilePath(), FDir.filePath(QStringLiteral("stowbox.ini")));
        QCOMPARE(config.LoadUserName(), QString());
        config.SaveUserName(QStringLiteral("alice@example.test"));
        QCOMPARE(config.LoadUserName(), QStringLiteral("alice@example.test"));
        QFile file(config.UserNameFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("[General]") && text.contains("Username=alice@example.test"),
                 text.constData());
    }

    void unwritableUserNameFileNamesTheFile() {
        TConfig config(FFile);
        QVERIFY(QDir().mkpath(config.UserNameFilePath())); // a directory where the file should be
        try {
            config.SaveUserName(QStringLiteral("bob"));
            QFAIL("saving over a directory must fail");
        } catch (const EConfigError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"stowbox.ini"), e.what());
        }
        QDir(config.UserNameFilePath()).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
