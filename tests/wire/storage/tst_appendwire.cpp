// Uploads by APPEND against a scripted IMAP server: the literals hold exactly the message the
// SMTP path sends, several files go in one MULTIAPPEND, refusals and a cancel mid-literal.
#include "EngineDialogue.h"
#include "TestFiles.h"
#include "crypto/TBlowfish.h"
#include "crypto/TSha1.h"
#include "storage/EStorageError.h"
#include "storage/TProgressEvents.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace EngineDialogue;

// FolderExists("_SB") then SelectFolder("_SB") with these capabilities: the next tag is C6.
QString RootSelected(const QString& capabilities) {
    return QString(LoggedIn).replace(QStringLiteral("UIDPLUS MOVE"), capabilities) + QStringLiteral(R"(
        C: C3 SELECT "_SB"
        S: C3 OK [READ-WRITE] done
        C: C4 SELECT ""
        S: C4 NO no such mailbox
        C: C5 SELECT "_SB"
        S: C5 OK [READ-WRITE] done
    )");
}

QByteArray Boundary(int n) {
    return QByteArray("TestBoundary=_") + QByteArray::number(n).rightJustified(20, '0');
}

class TTestEngine : public TStorageEngine {
public:
    mutable int Drawn = 0;

protected:
    QByteArray NewBoundary() const override { return Boundary(++Drawn); }
};

// The message the composer writes for this file, as the SMTP path sends it; the Date line is the
// one thing that differs between two runs.
QByteArray ExpectedMessage(const QString& name, const QByteArray& data, int boundary) {
    TStoredMessageComposer composer(QStringLiteral("alice"), name, data.size(), QDateTime::currentDateTime(),
                                    Boundary(boundary));
    TBlowfish cipher;
    cipher.InitFromPassphrase<TSha1>(BuildSettings::DefaultContainerPassphrase);
    QBuffer plain;
    plain.setData(data);
    plain.open(QIODevice::ReadOnly);
    QByteArray out;
    composer.write(
        plain, [&](char* chunk, qsizetype length) { cipher.EncryptCbc(chunk, chunk, length); },
        [&](const char* piece, qsizetype length) { out.append(piece, length); });
    return out;
}

QByteArray WithoutDate(const QByteArray& message) {
    return QString::fromLatin1(message)
        .remove(QRegularExpression(QStringLiteral("\r\nDate: [^\r]*")))
        .toLatin1();
}

QString Attempt(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestAppendWire : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    QStringList FEvents;
    std::shared_ptr<TProgressEvents> FProgressEvents; // of the engine Configure was given last
    // Stands where the SMTP server would be: an upload by APPEND must never call.
    QTcpServer FSmtp;

    QString WriteFile(const QString& name, const QByteArray& data) {
        const QString path = FDir.filePath(name);
        WriteAll(path, data);
        return path;
    }

    void Configure(TStorageEngine& engine, const TScriptedPeer& imap) {
        TStorageOptions options;
        options.ConnectTimeout = 5;
        options.ReadTimeout = 5;
        options.UploadMethod = TUploadMethod::umAppend;
        engine.SetOptions(options);
        engine.Configure(false, false, QStringLiteral("127.0.0.1"), QStringLiteral("alice"),
                         QStringLiteral("pw"), QStringLiteral("127.0.0.1"), QString(), QString(), imap.port(),
                         FSmtp.serverPort(), false);
        FProgressEvents = TProgressEvents::Attach(engine);
        FProgressEvents->SetOnUploadBegin(
            [this](void*, qint64 total) { FEvents << QStringLiteral("begin %1").arg(total); });
        FProgressEvents->SetOnUploadWork([this, &engine](void* sender, const QString& status, qint64 count) {
            if (sender == &engine)
                FEvents << QStringLiteral("work %1 %2").arg(count).arg(status);
        });
        FProgressEvents->SetOnUploadEnd([this](void*) { FEvents << QStringLiteral("end"); });
    }

    bool SmtpWasCalled() {
        bool timedOut = false;
        return FSmtp.waitForNewConnection(0, &timedOut) || FSmtp.hasPendingConnections();
    }

private slots:
    void initTestCase() { QVERIFY(FSmtp.listen(QHostAddress::LocalHost, 0)); }
    void init() { FEvents.clear(); }

    // What login and Options show for uploads by APPEND: the IMAP server's limit, no SMTP asked.
    void limitInUseIsTheImapServers() {
        TScriptedPeer imap(QString(LoggedIn).replace(QStringLiteral("UIDPLUS MOVE"),
                                                     QStringLiteral("UIDPLUS MOVE APPENDLIMIT=5000")) +
                           Logout(3));
        TTestEngine engine;
        Configure(engine, imap);
        const TMessageLimit limit = engine.MessageLimit();
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap)));
        QCOMPARE(limit.Bytes, qint64(5000));
        QVERIFY2(limit.Describe().contains(u"APPENDLIMIT"), qPrintable(limit.Describe()));
        QVERIFY(!SmtpWasCalled());
    }

    void severalFilesGoInOneMultiappend() {
        TScriptedPeer imap(RootSelected(QStringLiteral("UIDPLUS MOVE MULTIAPPEND LITERAL+")) +
                           QStringLiteral(R"(
            C~ C6 APPEND "_SB" \{\d+\+\}
            literal
            C~  \{\d+\+\}
            literal
            C:
            S: * 2 EXISTS
            S: C6 OK [APPENDUID 1700000000 5:6] Append completed
        )") + Logout(7));
        TTestEngine engine;
        Configure(engine, imap);
        const QByteArray first = TestBytes(5, 1);
        const QByteArray second = TestBytes(70000, 2);
        const QString raised = Attempt([&] {
            engine.UploadFiles({WriteFile(QStringLiteral("a.txt"), first),
                                WriteFile(QStringLiteral("my_notes.txt"), second)},
                               QStringLiteral("_SB"));
        });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        const QByteArrayList messages = imap.messages();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(WithoutDate(messages[0]), WithoutDate(ExpectedMessage(QStringLiteral("a.txt"), first, 1)));
        QCOMPARE(WithoutDate(messages[1]),
                 WithoutDate(ExpectedMessage(QStringLiteral("my_notes.txt"), second, 2)));
        QVERIFY(messages[0].contains("\r\nDate: "));
        // Each file reports its own begin; nothing is moved afterwards.
        QCOMPARE(FEvents, (QStringList{QStringLiteral("begin 8"), QStringLiteral("begin 93336"),
                                       QStringLiteral("end")}));
        QVERIFY(!SmtpWasCalled());
        QVERIFY(!engine.Imap().isConnected());
    }

    // Without MULTIAPPEND and LITERAL+: one APPEND per file, each literal after the server's "+".
    void oneAppendPerFileWithSynchronisingLiterals() {
        TScriptedPeer imap(RootSelected(QStringLiteral("UIDPLUS MOVE")) + QStringLiteral(R"(
            C~ C6 APPEND "_SB" \{\d+\}
            S: + Ready for literal data
            literal
            C:
            S: C6 OK [APPENDUID 1700000000 5] done
            C~ C7 APPEND "_SB" \{\d+\}
            S: + Ready for literal data
            literal
            C:
            S: C7 OK [APPENDUID 1700000000 6] done
        )") + Logout(8));
        TTestEngine engine;
        Configure(engine, imap);
        const QByteArray first = TestBytes(57, 3);
        const QByteArray second;
        const QString raised = Attempt([&] {
            engine.UploadFiles(
                {WriteFile(QStringLiteral("one.bin"), first), WriteFile(QStringLiteral("empty"), second)},
                QStringLiteral("/"));
        });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        const QByteArrayList messages = imap.messages();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(WithoutDate(messages[0]), WithoutDate(ExpectedMessage(QStringLiteral("one.bin"), first, 1)));
        QCOMPARE(WithoutDate(messages[1]), WithoutDate(ExpectedMessage(QStringLiteral("empty"), second, 2)));
        QCOMPARE(FEvents,
                 (QStringList{QStringLiteral("begin 76"), QStringLiteral("begin 0"), QStringLiteral("end")}));
        QVERIFY(!SmtpWasCalled());
    }

    // A file whose message passes the APPENDLIMIT goes as a chunk set, one APPEND per chunk; a
    // server that named no limit and refuses the message as too large gets it again in chunks of
    // half that message, once.
    void chunks_data() {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QString>("refusal"); // the first APPEND's NO; empty: none
        QTest::addColumn<int>("chunks");
        QTest::addColumn<bool>("refusedAgain");

        QTest::newRow("APPENDLIMIT") << "UIDPLUS APPENDLIMIT=3500" << QString() << 2 << false;
        QTest::newRow("[TOOBIG]") << "UIDPLUS"
                                  << "[TOOBIG] Message too large" << 3 << false;
        QTest::newRow("[LIMIT]") << "UIDPLUS"
                                 << "[LIMIT] Mail size is too large" << 3 << false;
        QTest::newRow("size in words") << "UIDPLUS"
                                       << "Message exceeds the maximum size" << 3 << false;
        QTest::newRow("refused again") << "UIDPLUS"
                                       << "[TOOBIG] Message too large" << 3 << true;
    }

    void chunks() {
        QFETCH(QString, capabilities);
        QFETCH(QString, refusal);
        QFETCH(int, chunks);
        QFETCH(bool, refusedAgain);

        const QString name = QStringLiteral("split.bin");
        const QByteArray data = TestBytes(3000, 5);
        QString dialogue;
        int tag = 6;
        if (!refusal.isEmpty())
            dialogue +=
                QStringLiteral("C~ C%1 APPEND \"_SB\" \\{\\d+\\}\nS: C%1 NO %2\n").arg(tag++).arg(refusal);
        for (int i = 1; i <= chunks; ++i, ++tag) {
            dialogue += QStringLiteral("C~ C%1 APPEND \"_SB\" \\{\\d+\\}\n").arg(tag);
            if (refusedAgain && i == 2) {
                dialogue += QStringLiteral("S: C%1 NO [TOOBIG] Message too large\n").arg(tag++);
                break;
            }
            dialogue += QStringLiteral("S: + go\nliteral\nC:\nS: C%1 OK done\n").arg(tag);
        }
        dialogue += Logout(tag);
        TScriptedPeer imap(RootSelected(capabilities) + dialogue);
        TTestEngine engine;
        Configure(engine, imap);
        const QString raised =
            Attempt([&] { engine.UploadFiles({WriteFile(name, data)}, QStringLiteral("_SB")); });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY(!SmtpWasCalled());
        const QByteArrayList messages = imap.messages();
        if (refusedAgain) {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(raised.contains(QStringLiteral("The IMAP server refused to store \"split.bin\"")),
                     qPrintable(raised));
            QVERIFY2(raised.contains(QStringLiteral("without having named a limit")), qPrintable(raised));
            QVERIFY2(raised.contains(QStringLiteral("Only some of its chunks were stored")),
                     qPrintable(raised));
            return;
        }
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        QCOMPARE(messages.size(), chunks);
        const qint64 whole = TStoredMessageComposer(QStringLiteral("alice"), name, data.size()).messageSize();
        const qint64 limit = refusal.isEmpty() ? 3500 : whole / 2;
        for (int i = 1; i <= chunks; ++i) {
            const QByteArray& message = messages[i - 1];
            QVERIFY2(message.size() <= limit, qPrintable(QString::number(message.size())));
            QVERIFY(message.contains(
                QStringLiteral("\r\nX-Stowbox-Chunk: %1/%2; size=3000;").arg(i).arg(chunks).toLatin1()));
            QVERIFY(message.contains(QStringLiteral("split.bin.chunk-%1-of-00%2")
                                         .arg(i, 3, 10, QLatin1Char('0'))
                                         .arg(chunks)
                                         .toLatin1()));
        }
    }

    void refusalsAndCancel_data() {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QString>("dialogue");
        QTest::addColumn<QStringList>("files"); // name:size
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");

        QTest::newRow("NO before the literal")
            << "UIDPLUS"
            << "C~ C6 APPEND \"_SB\" \\{\\d+\\}\nS: C6 NO [OVERQUOTA] Quota exceeded\n" + Logout(7)
            << QStringList{"a.txt:3"} << false << int(TErrorKind::ekRefused)
            << "The IMAP server refused to store \"a.txt\" in \"/\": [OVERQUOTA] Quota exceeded";
        QTest::newRow("NO after a LITERAL+ batch")
            << "MULTIAPPEND LITERAL+"
            << "C~ C6 APPEND \"_SB\" \\{\\d+\\+\\}\nliteral\nC~  \\{\\d+\\+\\}\nliteral\nC:\n"
               "S: C6 NO [OVERQUOTA] Quota exceeded\n" +
                   Logout(7)
            << QStringList{"a.txt:3", "b.txt:4"} << false << int(TErrorKind::ekRefused)
            << "The IMAP server refused to store \"a.txt\", \"b.txt\" in \"/\": [OVERQUOTA] Quota exceeded";
        QTest::newRow("second of two refused")
            << "UIDPLUS"
            << "C~ C6 APPEND \"_SB\" \\{\\d+\\}\nS: + go\nliteral\nC:\nS: C6 OK done\n"
               "C~ C7 APPEND \"_SB\" \\{\\d+\\}\nS: C7 NO [OVERQUOTA] Quota exceeded\n" +
                   Logout(8)
            << QStringList{"a.txt:3", "b.txt:4"} << false << int(TErrorKind::ekRefused)
            << "The IMAP server refused to store \"b.txt\" in \"/\": [OVERQUOTA] Quota exceeded\n"
               "a.txt: stored in \"/\"\nb.txt: not stored";
        QTest::newRow("APPENDLIMIT below a message's own fields")
            << "UIDPLUS APPENDLIMIT=500" << Logout(6) << QStringList{"a.txt:400"} << false
            << int(TErrorKind::ekUsage) << "The message size limit of 500 bytes leaves no room";
        // The connection goes before the literal is complete: the server cannot store a part.
        QTest::newRow("cancel mid-literal")
            << "UIDPLUS" << QStringLiteral("C~ C6 APPEND \"_SB\" \\{\\d+\\}\nS: + go\ndata-dropped\n")
            << QStringList{"big.bin:307200"} << true << int(TErrorKind::ekCancelled)
            << "The upload of \"big.bin\" was cancelled before it was stored.";
        QTest::newRow("cancel mid-batch")
            << "MULTIAPPEND LITERAL+"
            << QStringLiteral(
                   "C~ C6 APPEND \"_SB\" \\{\\d+\\+\\}\nliteral\nC~  \\{\\d+\\+\\}\ndata-dropped\n")
            << QStringList{"a.txt:3", "big.bin:307200"} << true << int(TErrorKind::ekCancelled)
            << "The upload was cancelled; no file was stored.";
    }

    void refusalsAndCancel() {
        QFETCH(QString, capabilities);
        QFETCH(QString, dialogue);
        QFETCH(QStringList, files);
        QFETCH(bool, cancel);
        QFETCH(int, kind);
        QFETCH(QString, error);

        TScriptedPeer imap(RootSelected(capabilities) + dialogue);
        TTestEngine engine;
        Configure(engine, imap);
        QStringList paths;
        for (const QString& file : files)
            paths << WriteFile(file.section(u':', 0, 0), QByteArray(file.section(u':', 1).toInt(), 'x'));
        QList<TTransferProgress> reports;
        engine.SetProgressHook([&](const TTransferProgress& report) {
            reports << report;
            FProgressEvents->Report(report);
            if (cancel && report.Step == TTransferStep::tsAdvance && report.BytesTotal > 100000)
                engine.RequestCancel();
        });
        try {
            engine.UploadFiles(paths, QStringLiteral("_SB"));
            QFAIL(qPrintable("no error; peer: " + Failures(imap)));
        } catch (const EStorageError& e) {
            QVERIFY2(e.Message().startsWith(error), qPrintable(e.Message()));
            QCOMPARE(int(e.Kind()), kind);
        }
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap)));
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last().Step, TTransferStep::tsFinished);
        QCOMPARE(FEvents.last(), QStringLiteral("end"));
        QVERIFY(!SmtpWasCalled());
        QVERIFY(!engine.Imap().isConnected());
        if (cancel) {
            // The literal was left incomplete.
            const QByteArray received = imap.received();
            QVERIFY(received.size() < 307200);
        }
    }
};

QTEST_GUILESS_MAIN(TestAppendWire)
#include "tst_appendwire.moc"
