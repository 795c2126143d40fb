#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// stowbox-cli as a user runs it: a private settings file, real files, exit codes and messages.
class TestCli : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;

    struct TRun {
        int Status;
        QString Out;
        QString Err;
    };

    TRun Cli(QStringList args, const QByteArray& input = QByteArray()) const {
        args.prepend(FDir.filePath(QStringLiteral("settings.conf")));
        args.prepend(QStringLiteral("--config"));
        QProcess process;
        process.start(QStringLiteral(STOWBOX_CLI), args);
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000))
            return {-1, QString(), QStringLiteral("timed out")};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QString Path(const char* name) const { return FDir.filePath(QString::fromUtf8(name)); }

    static void Write(const QString& path, const QByteArray& data) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private slots:
    void encryptDecryptRoundTrip() {
        const QByteArray plain = QByteArray("report body, 8193 bytes: ").repeated(330).left(8193);
        Write(Path("report.txt"), plain);
        TRun run = Cli({QStringLiteral("encrypt"), Path("report.txt")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        const QByteArray container = Read(Path("report.txt.crp"));
        QCOMPARE(container.size(), plain.size());
        QVERIFY(container != plain);

        QFile::remove(Path("report.txt"));
        run = Cli({QStringLiteral("decrypt"), Path("report.txt.crp")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Read(Path("report.txt")), plain);
    }

    void passphraseComesFromTheSettings() {
        Write(Path("a.bin"), "same bytes, other key");
        QCOMPARE(Cli({QStringLiteral("encrypt"), Path("a.bin"), QStringLiteral("-o"), Path("a1.crp")}).Status,
                 0);
        QCOMPARE(Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("ContainerPassphrase")},
                     "other phrase\n")
                     .Status,
                 0);
        QVERIFY(Cli({QStringLiteral("config"), QStringLiteral("show")})
                    .Out.contains(u"\nContainerPassphrase=(set)\n"));
        QCOMPARE(Cli({QStringLiteral("encrypt"), Path("a.bin"), QStringLiteral("-o"), Path("a2.crp")}).Status,
                 0);
        QVERIFY(Read(Path("a1.crp")) != Read(Path("a2.crp")));
        QCOMPARE(Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("ContainerPassphrase")},
                     "GravelMoonQuietFerns\n")
                     .Status,
                 0);
        QVERIFY(Cli({QStringLiteral("config"), QStringLiteral("show")})
                    .Out.contains(u"\nContainerPassphrase=(default)\n"));
    }

    void existingOutputNeedsForce_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("encrypt") << QStringLiteral("encrypt") << QStringLiteral("keep.txt")
                                 << QStringLiteral("keep.txt.crp");
        QTest::newRow("decrypt") << QStringLiteral("decrypt") << QStringLiteral("keep2.txt.crp")
                                 << QStringLiteral("keep2.txt");
    }

    void existingOutputNeedsForce() {
        QFETCH(QString, command);
        QFETCH(QString, input);
        QFETCH(QString, output);
        Write(FDir.filePath(input), "new content");
        Write(FDir.filePath(output), "the user's own file");
        TRun run = Cli({command, FDir.filePath(input)});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(output) && run.Err.contains(u"--force"), qPrintable(run.Err));
        QCOMPARE(Read(FDir.filePath(output)), QByteArray("the user's own file"));

        run = Cli({command, FDir.filePath(input), QStringLiteral("--force")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Read(FDir.filePath(output)).size(), qsizetype(11));
        QVERIFY(Read(FDir.filePath(output)) != "the user's own file");
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList() << QString();
        QTest::newRow("unknown command")
            << QStringList{QStringLiteral("frobnicate")} << QStringLiteral("frobnicate");
        QTest::newRow("decrypt without .crp")
            << QStringList{QStringLiteral("decrypt"), QStringLiteral("plain.txt")} << QStringLiteral("-o");
        QTest::newRow("two files") << QStringList{QStringLiteral("encrypt"), QStringLiteral("a"),
                                                  QStringLiteral("b")}
                                   << QStringLiteral("one file");
        QTest::newRow("unknown setting") << QStringList{QStringLiteral("config"), QStringLiteral("set"),
                                                        QStringLiteral("Colour"), QStringLiteral("x")}
                                         << QStringLiteral("ImapServer");
        QTest::newRow("port not a number") << QStringList{QStringLiteral("config"), QStringLiteral("set"),
                                                          QStringLiteral("ImapPort"), QStringLiteral("x9")}
                                           << QStringLiteral("ImapPort");
        QTest::newRow("boolean") << QStringList{QStringLiteral("config"), QStringLiteral("set"),
                                                QStringLiteral("ImapSSL"), QStringLiteral("maybe")}
                                 << QStringLiteral("true or false");
        QTest::newRow("password on the command line")
            << QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("SMTPPassword"),
                           QStringLiteral("hunter2")}
            << QStringLiteral("standard input");
    }

    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const TRun run = Cli(args);
        QCOMPARE(run.Status, 2);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    }

    void missingInputIsReported() {
        const TRun run = Cli({QStringLiteral("encrypt"), Path("nothing-here.txt")});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(u"nothing-here.txt"), qPrintable(run.Err));
        QVERIFY(!QFile::exists(Path("nothing-here.txt.crp")));
    }

    void configSetAndShow() {
        QCOMPARE(Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("ImapPort"),
                      QStringLiteral("1993")})
                     .Status,
                 0);
        QCOMPARE(Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("smtptls"),
                      QStringLiteral("off")})
                     .Status,
                 0);
        TRun run = Cli({QStringLiteral("config"), QStringLiteral("show")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY(run.Out.contains(u"\nImapPort=1993\n"));
        QVERIFY(run.Out.contains(u"\nSMTPTLS=false\n"));
        QVERIFY(run.Out.contains(u"\nSMTPPassword=(empty)\n"));

        run = Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("SMTPPassword")},
                  "hunter2\n");
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        run = Cli({QStringLiteral("config"), QStringLiteral("show")});
        QVERIFY(run.Out.contains(u"\nSMTPPassword=(set)\n"));
        QVERIFY(!run.Out.contains(u"hunter2") && !run.Err.contains(u"hunter2"));
        QVERIFY(!Read(FDir.filePath(QStringLiteral("settings.conf"))).contains("hunter2"));
    }

    void helpForEveryCommand_data() {
        QTest::addColumn<QString>("command");
        for (const char* name : {"encrypt", "decrypt", "config"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void helpForEveryCommand() {
        QFETCH(QString, command);
        const TRun run = Cli({command, QStringLiteral("--help")});
        QCOMPARE(run.Status, 0);
        QVERIFY2(run.Out.contains(u"Usage:"), qPrintable(run.Out));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
