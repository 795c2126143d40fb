/*
 * Checks TConfig on a real settings file in a temporary directory, from two sides: through its
 * getters and setters, and through separate QSettings or QFile access to the same path. init
 * removes the settings file and the user name file before each test row, so a row begins as a
 * first run unless it writes a file itself. A config built on a missing file writes defaults,
 * while a file that exists but cannot be used must raise EConfigError and keep its bytes. Secrets
 * rest in the file in protected form or go to a secret store once one is set, and TMemorySecrets
 * lets the tests look into such a store.
 */
#include "settings/EConfigError.h"
#include "settings/SettingsKeys.h"
#include "settings/TSecretStore.h"
#include "settings/UConfig.h"

#include <map>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// A secret store in memory: where TConfig puts and finds secrets when a keychain is there.
class TMemorySecrets : public TSecretStore {
public:
    // Public so that the tests can check what was stored without going through Read.
    std::map<QString, QByteArray> Values;
    QString Place() const override { return QStringLiteral("memory"); }
    // No value and an empty value are different answers: nullopt means the name was never written
    // or has been removed, and it lets the config look in the file instead.
    std::optional<QByteArray> Read(const QString& name) override {
        const auto found = Values.find(name);
        return found == Values.end() ? std::nullopt : std::optional<QByteArray>(found->second);
    }
    void Write(const QString& name, const QByteArray& value) override { Values[name] = value; }
    // Erasing a name that is not there does nothing, so removing twice is fine.
    void Remove(const QString& name) override { Values.erase(name); }
};

// The settings store on a private settings file.
class TestConfig : public QObject {
    Q_OBJECT

private:
    // One directory serves the whole run and is deleted with the test object; init clears the
    // files in it between rows.
    QTemporaryDir FDir;
    QString FFile;

    // QSettings cannot be copied or moved. Returning it works because the object is built directly
    // in the caller's place; returning a named local would not compile.
    QSettings Raw() const { return QSettings(FFile, QSettings::IniFormat); }
    // Writes past TConfig's own checks, so a test can plant values that a setter would refuse. The
    // QSettings object writes its changes out when it is destroyed at the end of the call. Other
    // keys in the file stay.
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
        // The user name lives in a second file, which would otherwise carry over into
        // userNameFile, where the first load must be empty.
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
        // The password read as empty above although its key was never written. A missing password
        // is therefore no error, unlike the missing port in presentImapServerWritesNothing.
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
        // Qt can report the current user's rights in the User flags next to the Owner flags.
        // Masking them out leaves an exact comparison: the owner may read and write, and no other
        // bit is set.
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
            // The file needs an ImapServer line, or building the config would already throw.
            file.write("[General]\nImapServer=mail.test\n");
        }
        QVERIFY(QFile::setPermissions(FFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                 QFile::ReadOther));
        TConfig config(FFile);
        config.SetSMTPPassword(QStringLiteral("secret"));
        QVERIFY(!(QFile::permissions(FFile) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
        // Tightening the permissions must not cost the settings that were in the file before.
        QCOMPARE(config.ImapServer(), QStringLiteral("mail.test"));
    }

    // Only a missing file means the defaults: an existing one without ImapServer (empty, or cut
    // before it) would send the password to the default provider, so it is refused untouched.
    void fileWithoutImapServer_data() {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("problem");    // empty: the defaults are written
        // clang-format off
        QTest::newRow("missing file") << QByteArray() << QString();
        // An empty QByteArray built from "" is not null. The test creates a file for it, whereas
        // the null one in the row above means that no file is made.
        QTest::newRow("empty file") << QByteArray("") << "it is empty";
        QTest::newRow("section only") << QByteArray("[General]\n") << "no ImapServer";
        // The cut falls between two lines, so what is left is well formed and just lacks the
        // server. Syntax alone would not give this away.
        QTest::newRow("cut before ImapServer")
            << QByteArray("[General]\nContainerFormat=2\nImapPort=993\nImapSSL=1\n") << "no ImapServer";
        QTest::newRow("other keys only") << QByteArray("[General]\nImapPort=1143\nSMTPUser=kept\n") << "no ImapServer";
        QTest::newRow("comments only") << QByteArray("; mine\n\n") << "no ImapServer";
        // QSettings puts the section in front of the key, so this one is Other/ImapServer and does
        // not count as the server.
        QTest::newRow("ImapServer in another section") << QByteArray("[Other]\nImapServer=mail.test\n") << "no ImapServer";
        // clang-format on
    }

    void fileWithoutImapServer() {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        if (!content.isNull()) {
            QFile file(FFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // With no problem expected, the constructor alone has to write the defaults; the eight
        // keys are then counted through a separate QSettings.
        if (problem.isEmpty()) {
            QCOMPARE(TConfig(FFile).ImapServer(), QStringLiteral("imap.gmail.com"));
            QCOMPARE(Raw().allKeys().size(), 8);
            return;
        }
        // The constructor has to throw, not some later getter. QFAIL records the failure and
        // returns from the slot, so a config that was built never reaches the catch.
        try {
            TConfig config(FFile);
            QFAIL(qPrintable("read as settings, ImapServer " + config.ImapServer()));
        } catch (const EConfigError& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains(FFile) && text.contains(problem), e.what());
        }
        QFile file(FFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared as bytes and not through QSettings, so a lost comment or a changed line end
        // would show as well.
        QCOMPARE(file.readAll(), content);
    }

    // Defaults would send the password to the default provider: a file that exists but cannot be
    // read as settings is an error naming it and the line, and stays as it was.
    void damagedFileIsAnError_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("line");
        // The length is given because the content holds NUL bytes. The literal is split after \x7f
        // since the E of ELF would be read as one more hex digit.
        QTest::newRow("binary garbage") << QByteArray("\x7f"
                                                      "ELF\x02\x01\x01\x00\x00\xff\xfe\n",
                                                      13)
                                        << 1;
        // The value 99 would pass as a port number, so the missing line end is what tells that the
        // line was cut.
        QTest::newRow("truncated in the middle of a line")
            << QByteArray("[General]\nImapServer=imap.example.test\nImapPort=99") << 3;
        QTest::newRow("truncated in the middle of a key")
            << QByteArray("[General]\nImapServer=mail.test\nImapP\n") << 3;
        // The byte 0xe9 opens a three-byte UTF-8 sequence, and the dot after it cannot continue
        // one.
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
            // The message has to carry both the path and the line number, so that the user can
            // find the spot.
            QVERIFY2(text.contains(FFile) && text.contains(QStringLiteral("line %1:").arg(line)), e.what());
        }
        QFile file(FFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    // The counterpart to the damaged files: the strict reading must not turn away what a person
    // may well write by hand.
    void readableFilesStayReadable_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("server");
        // Carriage returns and tabs are control characters too, yet they are accepted here as line
        // ends and blanks. Blanks around the equals sign are not part of the value.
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
        // ImapServer has to be among the values, because this file exists before the config is
        // built and would otherwise be refused.
        WriteRaw(
            {{SettingsKeys::ImapServer, QStringLiteral("mail.example.test")}, {SettingsKeys::ImapSSL, 1}});
        TConfig config(FFile);
        QCOMPARE(config.ImapServer(), QStringLiteral("mail.example.test"));
        // Still the two keys written above: with ImapServer present, no default is filled in for
        // the others.
        QCOMPARE(Raw().allKeys().size(), 2);
        try {
            // The gap shows when the port is read, not when the config is built, and the error
            // quotes the key.
            config.ImapPort();
            QFAIL("a missing port must not read");
        } catch (const EConfigError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"\"ImapPort\""), e.what());
        }
        config.SetImapPort(1993);
        QCOMPARE(config.ImapPort(), 1993);
    }

    // Booleans are kept as integers, and everything but zero reads as true, -1 included. For the
    // unreadable rows asBoolean has no effect.
    void integerAndBooleanRules_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("asBoolean");
        QTest::newRow("one") << QVariant(1) << true << true;
        QTest::newRow("zero") << QVariant(0) << true << false;
        QTest::newRow("two reads true") << QVariant(2) << true << true;
        QTest::newRow("negative") << QVariant(-1) << true << true;
        QTest::newRow("text") << QVariant(QStringLiteral("yes")) << false << false;
        // 4294967296 is 2 to the power of 32. Cut to 32 bits it would be 0 and quietly read as
        // false, so it has to be an error.
        QTest::newRow("beyond 32 bits") << QVariant(QStringLiteral("4294967296")) << false << false;
        // An empty value is neither zero nor a missing key that falls back to a default.
        QTest::newRow("empty") << QVariant(QString()) << false << false;
    }

    void integerAndBooleanRules() {
        QFETCH(QVariant, stored);
        QFETCH(bool, readable);
        QFETCH(bool, asBoolean);
        // The order matters: the config first finds no file and writes its defaults, then WriteRaw
        // changes one key. A file holding just SMTPTLS would be refused at construction. It also
        // means that the getter must see a change made after the config was built.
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
        // Reads the stored 2 as true and writes it back, which brings the value to its plain form,
        // 1.
        config.SetImapSSL(config.ImapSSL());
        // The text is compared because QSettings would store a bool as "true" or "false", which
        // the integer rule for reading would refuse.
        QCOMPARE(Raw().value(SettingsKeys::ImapSSL).toString(), QStringLiteral("1"));
        config.SetImapSSL(false);
        QCOMPARE(Raw().value(SettingsKeys::ImapSSL).toString(), QStringLiteral("0"));
    }

    void listValueIsNotAString() {
        TConfig config(FFile);
        // QSettings reads an unquoted comma in an INI value as a list. A list of two turns into an
        // empty string when converted, so without an error the user name would silently vanish.
        WriteRaw({{SettingsKeys::SMTPUser, QStringList{QStringLiteral("a"), QStringLiteral("b")}}});
        QVERIFY_THROWS_EXCEPTION(EConfigError, config.SMTPUser());
    }

    // One, two and three bytes cover the ways a Base64 group can be filled, with two, one and no
    // padding characters.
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
        // The stored text has the length of Base64 over the UTF-8 bytes, four characters for every
        // three bytes begun. "pässwörd" has 8 letters but 10 bytes, so 4 * ((10 + 2) / 3) gives
        // 16; counting letters would give 12. An empty password gives 0.
        QCOMPARE(stored.size(), 4 * ((bytes + 2) / 3));
        // Every string contains the empty one, so the check would fail for the empty password.
        if (!password.isEmpty())
            QVERIFY(!stored.contains(password));
        QCOMPARE(config.SMTPPassword(), password);
        config.SetSMTPPassword(password);
        QCOMPARE(Raw().value(SettingsKeys::SMTPFlag).toString(), stored); // same text every time
    }

    void containerFormatIsOneOrTwo_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("format"); // 0: an error
        // An invalid QVariant means the key is not written at all. The format then reads as 1.
        QTest::newRow("absent") << QVariant() << 1;
        QTest::newRow("1") << QVariant(QStringLiteral("1")) << 1;
        QTest::newRow("2") << QVariant(QStringLiteral("2")) << 2;
        QTest::newRow("3") << QVariant(QStringLiteral("3")) << 0;
        QTest::newRow("0") << QVariant(QStringLiteral("0")) << 0;
        QTest::newRow("text") << QVariant(QStringLiteral("two")) << 0;
    }

    void containerFormatIsOneOrTwo() {
        QFETCH(QVariant, stored);
        QFETCH(int, format);
        TConfig config(FFile);
        if (stored.isValid())
            WriteRaw({{SettingsKeys::ContainerFormat, stored}});
        // A number outside the two known formats is not clamped or replaced by the default;
        // reading it throws.
        if (format == 0)
            QVERIFY_THROWS_EXCEPTION(EConfigError, config.ContainerFormat());
        else
            QCOMPARE(config.ContainerFormat(), format);
        // The setter refuses as well, so a bad format cannot enter the file this way.
        QVERIFY_THROWS_EXCEPTION(EConfigError, config.SetContainerFormat(3));
    }

    void uploadMethodIsSmtpOrAppend_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("method"); // empty: an error
        QTest::newRow("absent") << QVariant() << QStringLiteral("smtp");
        QTest::newRow("smtp") << QVariant(QStringLiteral("smtp")) << QStringLiteral("smtp");
        QTest::newRow("append") << QVariant(QStringLiteral("append")) << QStringLiteral("append");
        // A word that is not one of the two methods is an error, not a fallback to smtp, which
        // applies just when the key is absent.
        QTest::newRow("other") << QVariant(QStringLiteral("imap")) << QString();
    }

    void uploadMethodIsSmtpOrAppend() {
        QFETCH(QVariant, stored);
        QFETCH(QString, method);
        TConfig config(FFile);
        if (stored.isValid())
            WriteRaw({{SettingsKeys::UploadMethod, stored}});
        if (method.isEmpty())
            QVERIFY_THROWS_EXCEPTION(EConfigError, config.UploadMethod());
        else
            QCOMPARE(config.UploadMethod(), method);
        QVERIFY_THROWS_EXCEPTION(EConfigError, config.SetUploadMethod(QStringLiteral("pop3")));
        // The setter drops the surrounding blanks and ignores case, so " Append " is stored as a
        // value the getter accepts.
        config.SetUploadMethod(QStringLiteral(" Append "));
        QCOMPARE(config.UploadMethod(), QStringLiteral("append"));
    }

    // Drawn once per account and kept: files already stored depend on it.
    void containerSaltPerAccount() {
        TConfig config(FFile);
        const QByteArray alice = config.ContainerSalt(QStringLiteral("alice@example.test"));
        QCOMPARE(alice.size(), 16);
        QCOMPARE(TConfig(FFile).ContainerSalt(QStringLiteral("Alice@Example.test")), alice);
        // QSettings takes a slash in a key as a group separator, so the name has to be encoded to
        // stay a single entry.
        const QByteArray bob = config.ContainerSalt(QStringLiteral("bob/x@example.test"));
        QCOMPARE(bob.size(), 16);
        QVERIFY(bob != alice);
        QCOMPARE(config.ContainerSalt(QStringLiteral("bob/x@example.test")), bob);
        // An empty account name is allowed and has a kept salt of its own.
        const QByteArray none = config.ContainerSalt(QString());
        QCOMPARE(none.size(), 16);
        QVERIFY(none != alice && none != bob);
        QCOMPARE(TConfig(FFile).ContainerSalt(QString()), none);
        // childKeys lists the keys outside any group, so this shows that the salts form a group
        // and not one value.
        QCOMPARE(Raw().childKeys().contains(QStringLiteral("ContainerSalts")), false);
        // Pins the form in the file: the account in lower case with @ as %40, and the salt as
        // Base64. Changing either would hide salts that are already stored.
        QCOMPARE(
            QSettings(FFile, QSettings::IniFormat).value("ContainerSalts/alice%40example.test").toString(),
            QString::fromLatin1(alice.toBase64()));
    }

    void damagedSaltIsAnErrorNotReplaced() {
        TConfig config(FFile);
        // Eight Base64 characters with one pad stand for five bytes, while a salt has sixteen.
        WriteRaw({{"ContainerSalts/carol", QStringLiteral("c2hvcnQ=")}});
        // Drawing a new salt here would look like a repair but replace the value that stored files
        // depend on, so the call throws and the entry stays.
        QVERIFY_THROWS_EXCEPTION(EConfigError, config.ContainerSalt(QStringLiteral("carol")));
        QCOMPARE(Raw().value("ContainerSalts/carol").toString(), QStringLiteral("c2hvcnQ="));
    }

    // Never in the clear; one an older version kept in the clear is read and moved.
    void passphraseIsStoredProtected() {
        TConfig config(FFile);
        WriteRaw({{SettingsKeys::ContainerPassphrase, QStringLiteral("old clear phrase")}});
        QCOMPARE(config.ContainerPassphrase(), QByteArray("old clear phrase"));
        // Setting the passphrase is what moves it: the clear key goes away and the protected one
        // takes its place. The read above works on the clear key alone.
        config.SetContainerPassphrase("my phrase");
        QVERIFY(!Raw().contains(SettingsKeys::ContainerPassphrase));
        const QString stored = Raw().value(SettingsKeys::ContainerFlag).toString();
        QVERIFY(!stored.isEmpty() && !stored.contains(u"phrase"));
        // A new config has to get the passphrase from the file, so nothing remembered by the first
        // object can help.
        QCOMPARE(TConfig(FFile).ContainerPassphrase(), QByteArray("my phrase"));
        QCOMPARE(config.SecretPlace(), QStringLiteral("the settings file, in protected form"));
        // The shared default is no secret of the user's: nothing is stored for it.
        config.SetContainerPassphrase("GravelMoonQuietFerns");
        // Going back to the default also deletes the entry stored for "my phrase"; if it stayed,
        // the old passphrase would still be read.
        QVERIFY(!Raw().contains(SettingsKeys::ContainerFlag));
        QVERIFY(config.UsesSharedPassphrase());
    }

    // With a store, secrets go there and leave the file; what only the file has is still read.
    void secretsGoToTheStore() {
        TConfig config(FFile);
        // Set before there is a store, so the password lies in the file.
        config.SetSMTPPassword(QStringLiteral("file password"));
        const auto store = std::make_shared<TMemorySecrets>();
        config.SetSecretStore(store);
        // The store is still empty, so the read falls back to the file. The place is already told
        // as the store's, since that is where the next write goes.
        QCOMPARE(config.SMTPPassword(), QStringLiteral("file password"));
        QCOMPARE(config.SecretPlace(), QStringLiteral("memory"));

        config.SetSMTPPassword(QStringLiteral("kept password"));
        config.SetContainerPassphrase("kept phrase");
        // Writing to the store also clears the file's copies, the earlier password among them, so
        // no outdated secret stays behind for the fallback to find.
        QVERIFY(!Raw().contains(SettingsKeys::SMTPFlag));
        QVERIFY(!Raw().contains(SettingsKeys::ContainerFlag));
        QVERIFY(!Raw().contains(SettingsKeys::ContainerPassphrase));
        // The store receives the plain bytes under its own names; the protected form is used for
        // the file.
        QCOMPARE(store->Values[QStringLiteral("SMTPPassword")], QByteArray("kept password"));
        QCOMPARE(store->Values[QStringLiteral("ContainerPassphrase")], QByteArray("kept phrase"));
        QCOMPARE(config.SMTPPassword(), QStringLiteral("kept password"));
        QCOMPARE(config.ContainerPassphrase(), QByteArray("kept phrase"));
        QVERIFY(!config.UsesSharedPassphrase());

        config.SetContainerPassphrase("GravelMoonQuietFerns");
        // count is used because the index operator would create the entry it is looking for.
        QVERIFY(!store->Values.count(QStringLiteral("ContainerPassphrase")));
        QVERIFY(config.UsesSharedPassphrase());
    }

    // An opener runs when a secret is first read or written or its place asked for, once; what
    // reads no secret never runs it. Null from it: the file, as without a store.
    void storeOpensOnFirstSecret_data() {
        QTest::addColumn<bool>("available");
        QTest::newRow("a store answers") << true;
        QTest::newRow("none answers") << false;
    }

    void storeOpensOnFirstSecret() {
        QFETCH(bool, available);
        TConfig config(FFile);
        // Written before the opener is set, so it goes to the file and does not count as a use of
        // the store.
        config.SetSMTPPassword(QStringLiteral("file password"));
        const auto store = std::make_shared<TMemorySecrets>();
        // The openers below count their calls here. They hold references to locals of this slot,
        // which works because both configs live no longer than the slot.
        int opened = 0;
        config.SetSecretStoreOpener([&]() -> std::shared_ptr<TSecretStore> {
            ++opened;
            return available ? store : nullptr;
        });
        // Ordinary settings, read or written, and the question whether OAuth is used must leave
        // the opener alone.
        config.SetImapPort(1993);
        QCOMPARE(config.ImapServer(), QStringLiteral("imap.gmail.com"));
        QCOMPARE(config.ImapPort(), 1993);
        QCOMPARE(config.CaFile(), QString());
        QVERIFY(!config.UsesOAuth());
        QCOMPARE(opened, 0);

        // This first read runs the opener. Both rows expect the file's password: the store is open
        // but empty in one, and there is none in the other.
        QCOMPARE(config.SMTPPassword(), QStringLiteral("file password"));
        QCOMPARE(opened, 1);
        config.SetContainerPassphrase("kept phrase");
        QCOMPARE(config.ContainerPassphrase(), QByteArray("kept phrase"));
        QCOMPARE(config.SecretPlace(), available ? QStringLiteral("memory")
                                                 : QStringLiteral("the settings file, in protected form"));
        // Still one call after a write, a read and the question for the place. In the second row
        // this also means that a null answer is remembered and not asked for again.
        QCOMPARE(opened, 1);
        // The passphrase ends up in exactly one place: in the store if there is one, otherwise in
        // the file.
        QCOMPARE(Raw().contains(SettingsKeys::ContainerFlag), !available);
        QCOMPARE(store->Values.count(QStringLiteral("ContainerPassphrase")), size_t(available ? 1 : 0));

        // A store set later replaces one not yet opened.
        TConfig other(FFile);
        other.SetSecretStoreOpener([&]() -> std::shared_ptr<TSecretStore> {
            ++opened;
            return store;
        });
        // Setting a store, even a null one, drops the waiting opener. Asking for the place then
        // names the file, and the count stays at 1.
        other.SetSecretStore(nullptr);
        QCOMPARE(other.SecretPlace(), QStringLiteral("the settings file, in protected form"));
        QCOMPARE(opened, 1);
    }

    void sharedPassphraseIsTold() {
        TConfig config(FFile);
        // With nothing stored the shared default is in use, and the config says so until the user
        // sets a passphrase.
        QVERIFY(config.UsesSharedPassphrase());
        config.SetContainerPassphrase("mine");
        QVERIFY(!config.UsesSharedPassphrase());
    }

    void userNameFile() {
        TConfig config(FFile);
        // The user name has a file of its own beside the settings file; its path follows from the
        // path given to the config.
        QCOMPARE(config.UserNameFilePath(), FDir.filePath(QStringLiteral("stowbox.ini")));
        // A missing file is no error and reads as an empty name.
        QCOMPARE(config.LoadUserName(), QString());
        config.SaveUserName(QStringLiteral("alice@example.test"));
        QCOMPARE(config.LoadUserName(), QStringLiteral("alice@example.test"));
        QFile file(config.UserNameFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Looks at the raw text because the section and key names are part of the format; a round
        // trip through the config would not notice a change to both sides.
        QVERIFY2(text.contains("[General]") && text.contains("Username=alice@example.test"),
                 text.constData());
    }

    void unwritableUserNameFileNamesTheFile() {
        TConfig config(FFile);
        // Opening a directory for writing fails even for a privileged user, whom missing write
        // permission might not stop.
        QVERIFY(QDir().mkpath(config.UserNameFilePath())); // a directory where the file should be
        try {
            config.SaveUserName(QStringLiteral("bob"));
            QFAIL("saving over a directory must fail");
        } catch (const EConfigError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"stowbox.ini"), e.what());
        }
        // init removes plain files with QFile::remove, which does not take away a directory, so it
        // has to go here.
        QDir(config.UserNameFilePath()).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
