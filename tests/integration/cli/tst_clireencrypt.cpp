// stowbox-cli reencrypt against the local mail stack: format 1 to 2, a changed pass phrase, a
// chunked file, pass phrases that do not fit, and runs that stop half-way and are run again. After
// every run each file is stored exactly once and reads back as it was put.
#include "TMailStack.h"
#include "TestFiles.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <stdexcept>

// Qt's permission bits of the owner, the group and others (its "user" bits repeat the owner's).
constexpr int OwnerGroupOther = 0x7077;

class TestCliReencrypt : public QObject {
    Q_OBJECT

private:
    struct TRun {
        int Status;
        QString Out;
        QString Err;
    };

    QTemporaryDir FDir;
    QMap<QString, QString> FStack;
    QString FPrefix; // every folder of this run starts with it

    QString Stack(const char* key) const { return FStack.value(QString::fromLatin1(key)); }
    QString User() const { return Stack("MAILSTACK_USER2"); }
    QString Password() const { return Stack("MAILSTACK_PASS2"); }

    // A settings file of its own for bob on the stack, in format and with passphrase.
    QString Settings(const QString& name, int format, const QByteArray& passphrase) const {
        QDir(FDir.path()).mkpath(name);
        const QString path = FDir.filePath(name + QStringLiteral("/settings.conf"));
        TConfig config(path);
        config.SetImapServer(Stack("MAILSTACK_HOST"));
        config.SetImapPort(Stack("MAILSTACK_IMAPS_PORT").toInt());
        config.SetImapSSL(true);
        config.SetCaFile(Stack("MAILSTACK_CA_FILE"));
        config.SetConnectTimeout(10);
        config.SetReadTimeout(30);
        config.SetSMTPServer(Stack("MAILSTACK_HOST"));
        config.SetSMTPPort(Stack("MAILSTACK_SUBMISSION_PORT").toInt());
        config.SetSMTPTLS(true);
        config.SetSMTPRequiresLogin(true);
        config.SetSMTPReuseCredentials(true);
        config.SetDeliveryTimeout(30);
        config.SetContainerFormat(format);
        config.SetContainerPassphrase(passphrase);
        return path;
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("STOWBOX_PASSWORD"), Password());
        environment.insert(QStringLiteral("TMPDIR"), TempRoot());
        return environment;
    }

    // Where the runs here keep their temporary files.
    QString TempRoot() const {
        const QString path = FDir.filePath(QStringLiteral("tmp"));
        QDir().mkpath(path);
        return path;
    }

    // What the runs left there: nothing, however they ended.
    QStringList Leftovers() const {
        return QDir(TempRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    TRun Cli(const QString& config, const QStringList& args) const {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(FDir.path());
        process.start(QStringLiteral(STOWBOX_CLI),
                      QStringList{QStringLiteral("--config"), config, QStringLiteral("--user"), User()} +
                          args);
        process.closeWriteChannel();
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return {-1, QString(), QStringLiteral("timed out")};
        }
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Runs the CLI with the protocol trace until stderr has shown marker, then sends one Ctrl-C.
    TRun Interrupted(const QString& config, const QStringList& args, const QByteArray& marker) const {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(FDir.path());
        process.start(QStringLiteral(STOWBOX_CLI),
                      QStringList{QStringLiteral("--config"), config, QStringLiteral("--user"), User(),
                                  QStringLiteral("--verbose")} +
                          args);
        process.closeWriteChannel();
        QByteArray err;
        QDeadlineTimer deadline(120000);
        while (!err.contains(marker) && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        // Once the CLI has ended its pid reads 0, and kill(0) would interrupt this test's own group.
        if (const pid_t pid = pid_t(process.processId()); pid > 0)
            ::kill(pid, SIGINT);
        if (!process.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            process.kill();
            process.waitForFinished();
            return {-1, QString(), QStringLiteral("timed out")};
        }
        err += process.readAllStandardError();
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(err)};
    }

    // A local file of this run.
    QString Local(const QString& name, const QByteArray& data) const {
        QDir(FDir.path()).mkpath(QStringLiteral("files"));
        const QString path = FDir.filePath(QStringLiteral("files/") + name);
        WriteAll(path, data);
        return path;
    }

    // bob's account in an engine of its own, with the settings file's pass phrase and format.
    std::unique_ptr<TStorageEngine> Engine(const QString& config) const {
        TConfig settings(config);
        auto engine = std::make_unique<TStorageEngine>();
        TStorageOptions options;
        options.CaFile = Stack("MAILSTACK_CA_FILE");
        options.ConnectTimeout = 10;
        options.ReadTimeout = 30;
        options.DeliveryTimeout = 30;
        options.ContainerPassphrase = settings.ContainerPassphrase();
        options.ContainerFormat = settings.ContainerFormat();
        options.ContainerSalt = settings.ContainerSalt(User());
        engine->SetOptions(options);
        engine->Configure(false, true, Stack("MAILSTACK_HOST"), User(), Password(), Stack("MAILSTACK_HOST"),
                          User(), Password(), Stack("MAILSTACK_IMAPS_PORT").toUShort(),
                          Stack("MAILSTACK_SUBMISSION_PORT").toUShort(), true);
        return engine;
    }

    static QStringList Lines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

    // The folder's listing as "size<TAB>name" lines, sorted.
    QStringList Listed(const QString& config, const QString& folder) const {
        if (!Leftovers().isEmpty())
            return {QStringLiteral("left in the temporary directory: ") + Leftovers().join(u' ')};
        const TRun run = Cli(config, {QStringLiteral("ls"), folder});
        if (run.Status != 0)
            return {QStringLiteral("ls failed: ") + run.Err};
        QStringList lines = Lines(run.Out);
        lines.sort();
        return lines;
    }

    // Each name downloads (with config's settings, which read format 1 only when allowed) as
    // the given bytes.
    void ReadsBack(const QString& config, const QString& folder, const QMap<QString, QByteArray>& files) {
        const QString target = FDir.filePath(QUuid::createUuid().toString(QUuid::Id128));
        QVERIFY(QDir().mkpath(target));
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            const TRun run = Cli(config, {QStringLiteral("get"), file.key(), QStringLiteral("--from"), folder,
                                          QStringLiteral("-o"), target});
            QVERIFY2(run.Status == 0, qPrintable(file.key() + QStringLiteral(": ") + run.Err));
            QVERIFY2(ReadAll(target + u'/' + file.key()) == file.value(), qPrintable(file.key()));
        }
    }

    // Text and a file with a known signature: format-1 plain bytes that show they are not random.
    static QMap<QString, QByteArray> SampleFiles() {
        return {{QStringLiteral("notes.txt"), QByteArray("Notes of the meeting on Tuesday.\n").repeated(20)},
                {QStringLiteral("archive.zip"), QByteArray("PK\x03\x04") + TestBytes(70000, 5)}};
    }

    void Put(const QString& config, const QString& folder, const QMap<QString, QByteArray>& files) {
        QStringList args{QStringLiteral("put"), QStringLiteral("--to"), folder};
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            args.insert(1, Local(file.key(), file.value()));
        const TRun run = Cli(config, args);
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
    }

    static QStringList SizesAndNames(const QMap<QString, QByteArray>& files) {
        QStringList lines;
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            lines << QString::number(file.value().size()) + u'\t' + file.key();
        lines.sort();
        return lines;
    }

private slots:
    void initTestCase() {
        QString problem;
        if (!TMailStack::Required(problem))
            QFAIL(qPrintable(problem));
        FStack = TMailStack::ReadEnvironment();
        FPrefix = QStringLiteral("reencrypt ") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    }

    void cleanupTestCase() {
        if (FPrefix.isEmpty())
            return;
        const auto engine = Engine(Settings(QStringLiteral("cleanup"), 1, "x"));
        try {
            for (const QString& folder : engine->ListFolders()) {
                if (folder.startsWith(QStringLiteral("_SB/") + FPrefix) && folder.count(u'/') == 1)
                    engine->DeleteFolderTree(folder);
            }
        } catch (const std::exception& e) {
            qWarning("cleanup left folders: %s", e.what());
        }
    }

    // Format 1 to 2 with the current pass phrase, a folder below included with --recursive; a
    // second run has nothing left to do.
    void format1To2() {
        const QString folder = FPrefix + QStringLiteral(" one to two");
        const QString below = folder + QStringLiteral("/below");
        const QString before = Settings(QStringLiteral("format 1"), 1, "the same phrase");
        const QMap<QString, QByteArray> files = SampleFiles();
        Put(before, folder, files);
        Put(before, below, {{QStringLiteral("deep.txt"), QByteArray("a file one folder further down\n")}});

        const QString after = Settings(QStringLiteral("format 2"), 2, "the same phrase");
        TRun run = Cli(after, {QStringLiteral("reencrypt"), folder, QStringLiteral("--recursive"),
                               QStringLiteral("--format"), QStringLiteral("2")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY2(
            run.Err.contains(QStringLiteral("re-encrypted %1/notes.txt (660 bytes)").arg(folder)) &&
                run.Err.contains(QStringLiteral("re-encrypted %1/archive.zip (70004 bytes)").arg(folder)) &&
                run.Err.contains(QStringLiteral("re-encrypted %1/deep.txt").arg(below)) &&
                run.Err.contains(u"3 re-encrypted, 0 skipped, 0 failed"),
            qPrintable(run.Err));
        QCOMPARE(Listed(after, folder), SizesAndNames(files));
        // Format 2 settings read format 1 only when allowed: these reads show the new format.
        ReadsBack(after, folder, files);
        ReadsBack(after, below,
                  {{QStringLiteral("deep.txt"), QByteArray("a file one folder further down\n")}});

        run = Cli(after, {QStringLiteral("reencrypt"), folder, QStringLiteral("--format"),
                          QStringLiteral("2"), QStringLiteral("--json")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        const QJsonObject document = QJsonDocument::fromJson(run.Out.toUtf8()).object();
        QCOMPARE(document.value(u"skipped").toInt(), 2);
        QCOMPARE(document.value(u"reencrypted").toInt(), 0);
        for (const QJsonValue& file : document.value(u"files").toArray())
            QCOMPARE(file[u"detail"].toString(), QStringLiteral("already in format 2"));
        QCOMPARE(Listed(after, folder), SizesAndNames(files));
    }

    // Format 2 to 2 after the pass phrase changed: the old one comes from a file. A file stored
    // with yet another pass phrase cannot be read with it, is reported and left as it was.
    void changedPassphrase() {
        const QString folder = FPrefix + QStringLiteral(" new phrase");
        const QMap<QString, QByteArray> files = SampleFiles();
        Put(Settings(QStringLiteral("old phrase"), 2, "the old phrase"), folder, files);
        const QString stranger = Settings(QStringLiteral("other phrase"), 2, "someone else's phrase");
        const QByteArray foreign("stored with a pass phrase nobody gave\n");
        Put(stranger, folder, {{QStringLiteral("foreign.txt"), foreign}});

        const QString config = Settings(QStringLiteral("new phrase"), 2, "the new phrase");
        const QString oldFile = Local(QStringLiteral("old.phrase"), "the old phrase\n");
        const TRun run = Cli(config, {QStringLiteral("reencrypt"), folder, QStringLiteral("--format"),
                                      QStringLiteral("2"), QStringLiteral("--old-passphrase-file"), oldFile});
        QCOMPARE(run.Status, 1);
        QVERIFY2(!run.Err.contains(u"the old phrase") && !run.Out.contains(u"the old phrase"),
                 "the pass phrase was shown");
        QVERIFY2(run.Err.contains(QStringLiteral("re-encrypted %1/notes.txt").arg(folder)) &&
                     run.Err.contains(QStringLiteral("re-encrypted %1/archive.zip").arg(folder)) &&
                     run.Err.contains(QStringLiteral("failed %1/foreign.txt: ").arg(folder)) &&
                     run.Err.contains(u"encrypted with another pass phrase") &&
                     run.Err.contains(u"2 re-encrypted, 0 skipped, 1 failed"),
                 qPrintable(run.Err));
        ReadsBack(config, folder, files);
        ReadsBack(stranger, folder, {{QStringLiteral("foreign.txt"), foreign}});
        QMap<QString, QByteArray> all = files;
        all.insert(QStringLiteral("foreign.txt"), foreign);
        QCOMPARE(Listed(config, folder), SizesAndNames(all));
    }

    // Format 1 cannot tell a wrong pass phrase: what it gives then looks random and is left alone.
    void format1WithWrongPassphraseIsLeftAlone() {
        const QString folder = FPrefix + QStringLiteral(" format 1 wrong");
        const QString before =
            Settings(QStringLiteral("format 1 theirs"), 1, "the phrase it was stored with");
        const QMap<QString, QByteArray> files = SampleFiles();
        Put(before, folder, files);
        const QString config = Settings(QStringLiteral("format 1 mine"), 2, "a phrase that does not fit");
        const TRun run = Cli(
            config, {QStringLiteral("reencrypt"), folder, QStringLiteral("--format"), QStringLiteral("2")});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(
                     QStringLiteral("failed %1/notes.txt: it is stored in format 1, which carries no check")
                         .arg(folder)) &&
                     run.Err.contains(u"0 re-encrypted, 0 skipped, 2 failed"),
                 qPrintable(run.Err));
        ReadsBack(before, folder, files);
    }

    // A file stored in chunks (a small message limit) is read, checked by its set's SHA-256 and
    // stored again in chunks.
    void chunkedFile_data() {
        QTest::addColumn<QString>("method");
        QTest::newRow("by mail") << QStringLiteral("smtp");
        QTest::newRow("by APPEND") << QStringLiteral("append");
    }

    void chunkedFile() {
        QFETCH(QString, method);
        const QString folder = FPrefix + QStringLiteral(" chunks ") + method;
        const QString before = Settings(QStringLiteral("chunks 1 ") + method, 1, "chunk phrase");
        const QString after = Settings(QStringLiteral("chunks 2 ") + method, 2, "chunk phrase");
        for (const QString& config : {before, after}) {
            TConfig(config).SetMaxMessageSize(300000);
            TConfig(config).SetUploadMethod(method);
        }
        // Bytes that look random: a set's SHA-256 checks them, not their look.
        const QMap<QString, QByteArray> files{{QStringLiteral("big.bin"), TestBytes(700000, 9)}};
        Put(before, folder, files);
        const TRun run = Cli(
            after, {QStringLiteral("reencrypt"), folder, QStringLiteral("--format"), QStringLiteral("2")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY2(run.Err.contains(QStringLiteral("re-encrypted %1/big.bin (700000 bytes)").arg(folder)),
                 qPrintable(run.Err));
        QCOMPARE(Listed(after, folder), SizesAndNames(files));
        // Stored again in chunks under the limit in use.
        const TRun json = Cli(after, {QStringLiteral("ls"), QStringLiteral("--json"), folder});
        const QJsonArray listed =
            QJsonDocument::fromJson(json.Out.toUtf8()).object().value(u"files").toArray();
        QCOMPARE(listed.size(), 1);
        QVERIFY2(listed[0][u"chunks"][u"count"].toInt() >= 3, qPrintable(json.Out));
        QCOMPARE(listed[0][u"chunks"][u"missing"].toInt(), 0);
        ReadsBack(after, folder, files);
    }

    // A run that stops after a new copy was stored and verified but before the old one went: the
    // next run pairs the two, deletes only the old one and goes on with the rest.
    void stopBeforeTheOldCopyGoes() {
        const QString folder = FPrefix + QStringLiteral(" stopped");
        const QString before = Settings(QStringLiteral("stopped 1"), 1, "stop phrase");
        const QString after = Settings(QStringLiteral("stopped 2"), 2, "stop phrase");
        const QMap<QString, QByteArray> files = SampleFiles();
        Put(before, folder, files);

        const auto engine = Engine(after);
        TReencryptRequest request;
        request.Folder = folder;
        QString stoppedAt;
        QStringList privacy;
        qputenv("TMPDIR", TempRoot().toLocal8Bit());
        // As a dropped connection or a killed process would, right before the first delete; the
        // plain file that is being stored is there to see, and only its owner may read it.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, engine->Reencrypt(request, [&](const TReencryptEvent& event) {
                if (event.Stage == TReencryptStage::rsStoring) {
                    for (const QFileInfo& directory :
                         QDir(TempRoot()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                        privacy << directory.fileName() + QStringLiteral(": ") +
                                       QString::number(int(directory.permissions() & OwnerGroupOther), 16);
                        for (const QFileInfo& file : QDir(directory.filePath()).entryInfoList(QDir::Files))
                            privacy << file.fileName() + QStringLiteral(": ") +
                                           QString::number(int(file.permissions() & OwnerGroupOther), 16);
                    }
                }
                if (event.Stage == TReencryptStage::rsDeleting) {
                    stoppedAt = event.Name;
                    throw std::runtime_error("stopped");
                }
            }));
        engine->Disconnect();
        qunsetenv("TMPDIR");
        QVERIFY(files.contains(stoppedAt));
        // Qt's permission bits: 6000 for the owner's read and write, 7000 with the owner's execute.
        QCOMPARE(privacy.size(), 2);
        QVERIFY2(privacy[0].startsWith(u"stowbox-reencrypt-") && privacy[0].endsWith(u": 7000"),
                 qPrintable(privacy.join(u',')));
        QVERIFY2(privacy[1].endsWith(u": 6000"), qPrintable(privacy.join(u',')));
        QCOMPARE(Leftovers(), QStringList());
        const QString pair = QString::number(files.value(stoppedAt).size()) + u'\t' + stoppedAt;
        QCOMPARE(Listed(after, folder).count(pair), 2);

        const TRun run = Cli(
            after, {QStringLiteral("reencrypt"), folder, QStringLiteral("--format"), QStringLiteral("2")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY2(run.Err.contains(
                     QStringLiteral("re-encrypted %3/%1 (%2 bytes): its new copy, stored by an earlier "
                                    "run, was verified; the old copy was deleted")
                         .arg(stoppedAt)
                         .arg(files.value(stoppedAt).size())
                         .arg(folder)) &&
                     run.Err.contains(u"2 re-encrypted, 0 skipped, 0 failed"),
                 qPrintable(run.Err));
        QCOMPARE(Listed(after, folder), SizesAndNames(files));
        ReadsBack(after, folder, files);
    }

    // A new copy that does not give back the plain file that was read (here: the temporary file
    // is changed before it is stored) is deleted again, and the old copy stays.
    void newCopyThatDoesNotVerifyIsNotKept() {
        const QString folder = FPrefix + QStringLiteral(" unverified");
        const QString before = Settings(QStringLiteral("unverified 1"), 1, "verify phrase");
        const QString after = Settings(QStringLiteral("unverified 2"), 2, "verify phrase");
        const QByteArray original("The file as it was stored, to be kept.\n");
        Put(before, folder, {{QStringLiteral("kept.txt"), original}});

        const auto engine = Engine(after);
        TReencryptRequest request;
        request.Folder = folder;
        qputenv("TMPDIR", TempRoot().toLocal8Bit());
        int changed = 0;
        const TReencryptSummary summary = engine->Reencrypt(request, [&](const TReencryptEvent& event) {
            if (event.Stage != TReencryptStage::rsStoring)
                return;
            for (const QFileInfo& directory :
                 QDir(TempRoot()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                for (const QFileInfo& file : QDir(directory.filePath()).entryInfoList(QDir::Files)) {
                    WriteAll(file.filePath(), QByteArray(original.size(), 'x'));
                    ++changed;
                }
            }
        });
        qunsetenv("TMPDIR");
        engine->Disconnect();
        QCOMPARE(changed, 1);
        QCOMPARE(summary.Failed, 1);
        QCOMPARE(summary.Reencrypted, 0);
        QVERIFY2(summary.Files.value(0).Detail.contains(u"not the file that was stored") &&
                     summary.Files.value(0).Detail.contains(u"deleted again"),
                 qPrintable(summary.Files.value(0).Detail));
        QCOMPARE(Listed(after, folder), SizesAndNames({{QStringLiteral("kept.txt"), original}}));
        ReadsBack(before, folder, {{QStringLiteral("kept.txt"), original}});
    }

    // Ctrl-C while the first new copy is on its way: the run exits 130, deletes nothing it has not
    // verified, and a second run finishes the job.
    void ctrlCThenResume() {
        const QString folder = FPrefix + QStringLiteral(" ctrl-c");
        const QString before = Settings(QStringLiteral("ctrl-c 1"), 1, "ctrl-c phrase");
        const QString after = Settings(QStringLiteral("ctrl-c 2"), 2, "ctrl-c phrase");
        const QMap<QString, QByteArray> files = SampleFiles();
        Put(before, folder, files);

        const TRun stopped = Interrupted(
            after, {QStringLiteral("reencrypt"), folder, QStringLiteral("--format"), QStringLiteral("2")},
            "SMTP C: DATA");
        QVERIFY2(stopped.Status == 130, qPrintable(stopped.Err.right(2000)));
        QVERIFY2(stopped.Err.contains(u"The re-encryption was cancelled") &&
                     stopped.Err.contains(u"run it again"),
                 qPrintable(stopped.Err.right(2000)));
        // Every name is still there, whichever copies it has now.
        QStringList names;
        for (const QString& line : Listed(after, folder))
            names << line.section(u'\t', 1);
        names.removeDuplicates();
        names.sort();
        QCOMPARE(names, QStringList(files.keys()));

        const TRun run = Cli(
            after, {QStringLiteral("reencrypt"), folder, QStringLiteral("--format"), QStringLiteral("2")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Listed(after, folder), SizesAndNames(files));
        ReadsBack(after, folder, files);
    }
};

QTEST_GUILESS_MAIN(TestCliReencrypt)
#include "tst_clireencrypt.moc"
