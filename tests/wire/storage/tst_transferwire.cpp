// Uploads and downloads against scripted IMAP and SMTP servers: the exact exchange, the
// progress callbacks, and failures a real server will not produce on demand.
#include "EngineDialogue.h"
#include "TestFiles.h"
#include "crypto/TBlowfish.h"
#include "crypto/TSha1.h"
#include "storage/EStorageError.h"
#include "storage/TChunkSets.h"
#include "storage/TInboxFiling.h"
#include "storage/TProgressEvents.h"
#include "storage/UGMailStorage.h"

#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

using namespace EngineDialogue;

// FolderExists("_SB") then SelectFolder("_SB"): the next tag is C6.
const QString RootSelected = LoggedIn + QStringLiteral(R"(
    C: C3 SELECT "_SB"
    S: C3 OK [READ-WRITE] done
    C: C4 SELECT ""
    S: C4 NO no such mailbox
    C: C5 SELECT "_SB"
    S: C5 OK [READ-WRITE] done
)");

// The EHLO line is matched as a pattern because the host name varies. The reply offers neither
// PIPELINING, SIZE, STARTTLS nor AUTH, and several tests rest on that: RSET before each message,
// no known size limit, no login.
const QString SmtpHello = QStringLiteral(R"(
    S: 220 peer ESMTP
    C~ EHLO \S+
    S: 250-peer
    S: 250 8BITMIME
)");

// One message without pipelining. A reply that does not start with 2 ends the script after RCPT,
// since a client that waits for each answer sends no DATA then; the caller adds what follows,
// usually RSET and QUIT.
QString SmtpMessage(const QString& rcptReply = QStringLiteral("250 ok")) {
    return QStringLiteral("C: RSET\nS: 250 ok\nC: MAIL FROM:<alice>\nS: 250 ok\nC: RCPT TO:<alice>\nS: %1\n")
               .arg(rcptReply) +
           (rcptReply.startsWith(u'2') ? QStringLiteral("C: DATA\nS: 354 go ahead\ndata\nS: 250 queued\n")
                                       : QString());
}

// The same server offering PIPELINING: MAIL, RCPT and DATA must come as one group, no RSET.
const QString SmtpPipeliningHello = QStringLiteral(R"(
    S: 220 peer ESMTP
    C~ EHLO \S+
    S: 250-peer
    S: 250-PIPELINING
    S: 250 8BITMIME
)");

// With pipelining DATA is already on its way when the recipient is refused, so the server still
// has to answer it, here with 554, before the client can send RSET. That RSET is part of this
// script, unlike in SmtpMessage.
QString SmtpPipelined(const QString& rcptReply = QStringLiteral("250 ok")) {
    return QStringLiteral("C: MAIL FROM:<alice>\nC: RCPT TO:<alice>\nC: DATA\nS: 250 ok\nS: %1\n")
               .arg(rcptReply) +
           (rcptReply.startsWith(u'2') ? QStringLiteral("S: 354 go ahead\ndata\nS: 250 queued\n")
                                       : QStringLiteral("S: 554 5.5.1 Error: no valid recipients\n"
                                                        "C: RSET\nS: 250 ok\n"));
}

// Used where the engine ends the SMTP session in good order; scripts for a dropped connection
// leave it out.
const QString SmtpQuit = QStringLiteral("C: QUIT\nS: 221 bye\nexpect-close\n");

// Padding to 20 digits gives each boundary the same length, so the size of a message does not
// depend on how many boundaries were drawn before it. Boundary(999) is kept for messages that are
// not the engine's.
QByteArray Boundary(int n) {
    return QByteArray("TestBoundary=_") + QByteArray::number(n).rightJustified(20, '0');
}

// The boundary is the part that matters: the engine compares it with the one it drew to recognise
// its own message. Name and boundary are filled in by one arg call, so neither is searched for
// placeholders.
QString Structure(const QString& name, const QByteArray& boundary) {
    return QStringLiteral(
               R"((("text" "plain" NIL NIL NIL "7bit" 19 1 NIL NIL NIL NIL))"
               R"(("application" "octet-stream" ("name" "%1.crp") NIL NIL "base64" 8 1 NIL NIL NIL NIL))"
               R"( "mixed" ("boundary" "%2") NIL NIL NIL))")
        .arg(name, QString::fromLatin1(boundary));
}

// The poll for one message in Inbox, found at the given UID, and its move: four tags from tag.
QString FindAndMove(int tag, const QString& name, quint32 uid, const QByteArray& boundary) {
    // From tag 6 with UID 11: SELECT is C6, the search C7 answers 10 and 11, the fetch C8 covers
    // 10:11, and C9 moves 11 alone, so the caller goes on at C10. The older hit proves that a
    // search match is not enough and the fetched boundary decides.
    return QStringLiteral("C: C%1 SELECT \"Inbox\"\nS: C%1 OK [READ-WRITE] done\n"
                          "C: C%2 UID SEARCH UNDELETED HEADER Content-Type \"%3\"\nS: * SEARCH %4 %5\n"
                          "S: C%2 OK done\n"
                          "C: C%6 UID FETCH %4:%5 (BODYSTRUCTURE)\n"
                          "S: * 1 FETCH (UID %4 BODYSTRUCTURE %7)\nS: * 2 FETCH (UID %5 BODYSTRUCTURE %8)\n"
                          "S: C%6 OK done\nC: C%9 UID MOVE %5 \"_SB\"\nS: C%9 OK done\n")
        .arg(tag)
        .arg(tag + 1)
        .arg(QString::fromLatin1(boundary))
        .arg(uid - 1) // an older message of the same name, with another boundary
        .arg(uid)
        .arg(tag + 2)
        .arg(Structure(name, Boundary(999)), Structure(name, boundary))
        .arg(tag + 3);
}

// One poll of a batch from tag: SELECT, one search for all the boundaries (an OR tree), the
// structure of the hits, and one move of those confirmed. hits holds the UIDs the search returns
// with the boundary each one's structure carries; moved is the UID set to move ("" for none).
// uidNext, when not 0, is what the SELECT reports; range limits the search to UIDs from it.
QString FindBatch(int tag, const QString& searchKeys, const QList<std::pair<quint32, QByteArray>>& hits,
                  const QString& fetched, const QString& moved, quint32 uidNext = 0, quint32 range = 0) {
    // The optional UIDNEXT line stands before the tagged OK, so it belongs to the answer of the
    // SELECT. The tags used depend on the outcome: two for no hits, three for hits without a move,
    // four with a move. The caller numbers what follows accordingly.
    QString script =
        QStringLiteral("C: C%1 SELECT \"Inbox\"\n%4S: C%1 OK [READ-WRITE] done\n"
                       "C: C%2 UID SEARCH %5UNDELETED %3\nS: * SEARCH")
            .arg(tag)
            .arg(tag + 1)
            .arg(searchKeys,
                 uidNext > 0 ? QStringLiteral("S: * OK [UIDNEXT %1] next\n").arg(uidNext) : QString(),
                 range > 0 ? QStringLiteral("UID %1:* ").arg(range) : QString());
    QStringList uids;
    for (const auto& hit : hits)
        uids << QString::number(hit.first);
    script += (uids.isEmpty() ? QString() : u' ' + uids.join(u' ')) +
              QStringLiteral("\nS: C%1 OK done\n").arg(tag + 1);
    // Nothing found means nothing to fetch, so the next poll starts at tag + 2.
    if (hits.isEmpty())
        return script;
    script += QStringLiteral("C: C%1 UID FETCH %2 (BODYSTRUCTURE)\n").arg(tag + 2).arg(fetched);
    // The sequence numbers simply count up from 1 and differ from the UIDs, so an engine that
    // mixed up the two would move the wrong messages.
    int number = 1;
    for (const auto& hit : hits)
        script += QStringLiteral("S: * %1 FETCH (UID %2 BODYSTRUCTURE %3)\n")
                      .arg(number++)
                      .arg(hit.first)
                      .arg(Structure(QStringLiteral("x"), hit.second));
    script += QStringLiteral("S: C%1 OK done\n").arg(tag + 2);
    // With an empty set the poll ends after the fetch: the messages are known, but their move
    // waits for an earlier one or is scripted by the caller as a copy.
    if (!moved.isEmpty())
        script += QStringLiteral("C: C%1 UID MOVE %2 \"_SB\"\nS: C%1 OK done\n").arg(tag + 3).arg(moved);
    return script;
}

// One search key. IMAP's OR takes exactly two keys and stands before them, so callers nest it: two
// keys give "OR a b", three "OR a OR b c", four "OR OR a b OR c d".
QString HeaderKey(int n) {
    return QStringLiteral("HEADER Content-Type \"%1\"").arg(QString::fromLatin1(Boundary(n)));
}

// What the step threw, or nothing; a fault of the engine then fails its case alone instead of
// ending the test program.
QString Attempt(const std::function<void()>& step) {
    // Only the text is kept. Tests that need the kind of the error, such as
    // cancelDuringDataDropsTheMessage, catch it themselves.
    try {
        step();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Draws known boundaries so a script can answer with them.
class TTestEngine : public TStorageEngine {
public:
    // Mutable because NewBoundary is const in the engine yet has to count.
    mutable int Drawn = 0;

protected:
    // Counts before use, so the first boundary drawn is Boundary(1). Scripts depend on the order
    // of the draws: a boundary drawn only to size chunks also takes a number, which the search
    // keys then skip.
    QByteArray NewBoundary() const override { return Boundary(++Drawn); }
};

} // namespace

// Qt Test runs all slots on one object, so the members outlive a single test. A case starts its
// peers, passes their ports to Configure, runs one engine operation, and then compares the
// dialogues, the error text and the progress.
class TestTransferWire : public QObject {
    Q_OBJECT

private:
    // One directory for all cases, and init does not empty it. Names written by one test are still
    // there in the next, so checks on its contents filter by name or use a subdirectory.
    QTemporaryDir FDir;
    // The engine's upload reports as text, in order: "begin total", "work count status" and "end".
    QStringList FEvents;
    std::shared_ptr<TProgressEvents> FProgressEvents; // of the engine Configure was given last

    QString WriteFile(const QString& name, const QByteArray& data) {
        const QString path = FDir.filePath(name);
        WriteAll(path, data);
        return path;
    }

    // Both peers must exist already, because their ports go into the engine. The timeouts are
    // short so that a broken dialogue fails soon instead of hanging the test run. A delivery
    // timeout of 0 makes the engine give up at the first poll that finds nothing.
    void Configure(TStorageEngine& engine, const TScriptedPeer& imap, const TScriptedPeer& smtp,
                   bool smtpTls = false, int deliveryTimeout = 5) {
        TStorageOptions options;
        options.ConnectTimeout = 5;
        options.ReadTimeout = 5;
        options.DeliveryTimeout = deliveryTimeout;
        engine.SetOptions(options);
        // smtpTls switches on the SMTP user and password together with TLS. Without it both are
        // null strings and the engine sends the message without logging in.
        engine.Configure(false, false, QStringLiteral("127.0.0.1"), QStringLiteral("alice"),
                         QStringLiteral("pw"), QStringLiteral("127.0.0.1"),
                         smtpTls ? QStringLiteral("alice") : QString(),
                         smtpTls ? QStringLiteral("pw") : QString(), imap.port(), smtp.port(), smtpTls);
        // What the engine itself reports; the SMTP client's byte counts depend on the message.
        FProgressEvents = TProgressEvents::Attach(engine);
        FProgressEvents->SetOnUploadBegin(
            [this](void*, qint64 total) { FEvents << QStringLiteral("begin %1").arg(total); });
        // Reports from another sender, the SMTP client, are left out because their counts vary
        // with the message. The handler refers to engine, so it must not be called once the test's
        // engine is gone.
        FProgressEvents->SetOnUploadWork([this, &engine](void* sender, const QString& status, qint64 count) {
            if (sender == &engine)
                FEvents << QStringLiteral("work %1 %2").arg(count).arg(status);
        });
        FProgressEvents->SetOnUploadEnd([this](void*) { FEvents << QStringLiteral("end"); });
    }

    // Uploads a.txt into the top folder; both servers must be spoken to exactly as scripted (the
    // SMTP one takes the one message).
    void UploadOneFileAsScripted(const QString& imapScript) {
        // A failed check returns from this helper alone and not from the test, so callers make it
        // their last statement.
        TScriptedPeer imap(imapScript);
        TScriptedPeer smtp(SmtpHello + SmtpMessage() + SmtpQuit);
        TTestEngine engine;
        Configure(engine, imap, smtp);
        const QString raised = Attempt([&] {
            engine.UploadFiles({WriteFile(QStringLiteral("a.txt"), "12345")}, QStringLiteral("_SB"));
        });
        // The script failure is checked first, with the engine's error attached: an unexpected
        // command usually makes the engine throw as well, and the dialogue tells more than the
        // error does.
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp)));
    }

private slots:
    // Runs before each test function and each data row, so the events compared belong to one case.
    void init() { FEvents.clear(); }

    // Both messages are found by one search and moved by one command; an older message of the
    // same name (UID 10, another boundary) stays.
    void twoFilesReportTheirProgressAndMoveTheirOwnMessages() {
        // The search returns 10, 11 and 21, the fetch covers 10:11,21, and only 11 and 21 carry
        // drawn boundaries and are moved. The poll takes C6 to C9, which leaves C10 for LOGOUT.
        TScriptedPeer imap(RootSelected +
                           FindBatch(6, "OR " + HeaderKey(1) + ' ' + HeaderKey(2),
                                     {{10, Boundary(999)}, {11, Boundary(1)}, {21, Boundary(2)}},
                                     QStringLiteral("10:11,21"), QStringLiteral("11,21")) +
                           Logout(10));
        TScriptedPeer smtp(SmtpHello + SmtpMessage() + SmtpMessage() + SmtpQuit);
        TTestEngine engine;
        Configure(engine, imap, smtp);
        QStringList statuses;
        // Replaces the handler that Configure set, so that the status texts of the SMTP client are
        // collected too, each once; its byte counts are still ignored.
        FProgressEvents->SetOnUploadWork([&](void* sender, const QString& status, qint64 count) {
            if (sender == &engine)
                FEvents << QStringLiteral("work %1 %2").arg(count).arg(status);
            else if (!statuses.contains(status))
                statuses << status;
        });
        const QString raised = Attempt([&] {
            engine.UploadFiles({WriteFile(QStringLiteral("a.txt"), "12345"),
                                WriteFile(QStringLiteral("my_notes.txt"), "123")},
                               QStringLiteral("_SB"));
        });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp)));
        const QString moving = QStringLiteral("Moving files to destination folder...");
        // The begin totals are base64 lengths: 5 bytes become 8 and 3 become 4. The moving phase
        // starts at 100 plus the last of these totals, 104, repeats 154 for each message found,
        // and ends at 204.
        QCOMPARE(FEvents, (QStringList{QStringLiteral("begin 8"), QStringLiteral("begin 4"),
                                       "work 104 " + moving, "work 154 " + moving, "work 154 " + moving,
                                       "work 204 " + moving, QStringLiteral("end")}));
        QCOMPARE(statuses, (QStringList{QStringLiteral("Uploading a.txt (1 of 2)"),
                                        QStringLiteral("Uploading my_notes.txt (2 of 2)")}));
        const QByteArrayList messages = smtp.messages();
        QCOMPARE(messages.size(), 2);
        // The subject carries the underscore as a bar while the part name keeps it. That is why a
        // name with a real bar is refused in namesTheSubjectCannotCarryAreRefusedFirst.
        QVERIFY(messages[1].contains("Subject: STOWBOX:my|notes.txt:,3\r\n"));
        QVERIFY(messages[1].contains("name=\"my_notes.txt.crp\""));
        QVERIFY(!engine.Imap().isConnected());
    }

    // Where the server offers IDLE, the pause between searches ends when a message arrives.
    void waitsForDeliveryInIdle() {
        // The replacement adds IDLE to the announced capabilities. The first poll, C6 and C7,
        // finds nothing; IDLE is C8, and the EXISTS line makes the client send DONE. A second full
        // poll then starts at C9, since the notice does not say which message came.
        UploadOneFileAsScripted(
            QString(RootSelected).replace(QStringLiteral("MOVE"), QStringLiteral("MOVE IDLE")) +
            "C: C6 SELECT \"Inbox\"\nS: C6 OK [READ-WRITE] done\n"
            "C: C7 UID SEARCH UNDELETED HEADER Content-Type \"" +
            QString::fromLatin1(Boundary(1)) +
            "\"\nS: * SEARCH\nS: C7 OK done\n"
            "C: C8 IDLE\nS: + idling\nS: * 2 EXISTS\nC: DONE\nS: C8 OK done\n" +
            FindAndMove(9, QStringLiteral("a.txt"), 11, Boundary(1)) + Logout(13));
    }

    // A cancel during DATA drops the connection before the final ".", so nothing is delivered,
    // and nothing is looked for in Inbox.
    void cancelDuringDataDropsTheMessage() {
        // LOGOUT follows the folder selection directly: an Inbox poll after the cancel would not
        // match the script.
        TScriptedPeer imap(RootSelected + Logout(6));
        // The script expects the connection to end in the middle of the data. A final "." or a
        // QUIT would mean that the server may have accepted a truncated file.
        TScriptedPeer smtp(SmtpHello +
                           QStringLiteral("C: RSET\nS: 250 ok\nC: MAIL FROM:<alice>\nS: 250 ok\n"
                                          "C: RCPT TO:<alice>\nS: 250 ok\nC: DATA\nS: 354 go ahead\n"
                                          "data-dropped\n"));
        TTestEngine engine;
        Configure(engine, imap, smtp);
        QList<TTransferProgress> reports;
        // The test's own hook passes each report on to FProgressEvents, because the check for the
        // last "end" still reads FEvents.
        engine.SetProgressHook([&](const TTransferProgress& report) {
            reports << report;
            FProgressEvents->Report(report);
            // The cancel comes from inside the hook, at the first data that went out, so the
            // message is certainly under way when the engine sees it.
            if (report.Step == TTransferStep::tsAdvance)
                engine.RequestCancel();
        });
        try {
            // 300 KB is more than one chunk of data, so the first advance leaves something unsent.
            // With a small file the cancel could come after everything had gone.
            engine.UploadFiles({WriteFile(QStringLiteral("big.bin"), QByteArray(300 * 1024, 'x'))},
                               QStringLiteral("_SB"));
            QFAIL("the cancelled upload reported success");
        } catch (const EStorageError& e) {
            // The kind is checked as well as the text, since callers can tell a cancel from a
            // failure by it.
            QCOMPARE(e.Kind(), TErrorKind::ekCancelled);
            QCOMPARE(e.Message(),
                     QStringLiteral("The upload of \"big.bin\" was cancelled before it was delivered."));
        }
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap)));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp)));
        QVERIFY(smtp.messages().isEmpty());
        QCOMPARE(reports.size(), 3); // begin, the one chunk that went out, the upload's end
        QCOMPARE(reports[0].Step, TTransferStep::tsBegin);
        QCOMPARE(reports[0].BytesTotal, qint64(300 * 1024));
        QCOMPARE(reports[1].Step, TTransferStep::tsAdvance);
        // Strictly between the two ends: some data went out, but not all of it. The total here is
        // the raw file size, unlike the base64 totals in FEvents.
        QVERIFY(reports[1].BytesDone > 0 && reports[1].BytesDone < reports[1].BytesTotal);
        QCOMPARE(reports[2].Step, TTransferStep::tsFinished);
        QCOMPARE(FEvents.last(), QStringLiteral("end"));
    }

    // An empty list still opens both connections and selects the folder, but Inbox is not polled.
    // With no file begun, nothing is added to the counts, so they are exactly 100 and 200. "/"
    // leads to the same mailbox as "_SB", hence the same script.
    void emptyListStillReportsTheMovingPhase() {
        TScriptedPeer imap(RootSelected + Logout(6));
        TScriptedPeer smtp(SmtpHello + SmtpQuit);
        TTestEngine engine;
        Configure(engine, imap, smtp);
        const QString raised = Attempt([&] { engine.UploadFiles({}, QStringLiteral("/")); });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp)));
        const QString moving = QStringLiteral("Moving files to destination folder...");
        QCOMPARE(FEvents, (QStringList{"work 100 " + moving, "work 200 " + moving, QStringLiteral("end")}));
    }

    // error is a part of the message to look for, while events must match completely. That shows
    // how far each upload came before it failed.
    void failures_data() {
        QTest::addColumn<QString>("imapScript");
        QTest::addColumn<QString>("smtpScript");
        QTest::addColumn<bool>("smtpTls");
        QTest::addColumn<int>("deliveryTimeout");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("events");

        // The phase of moving is not reported at all, because no message was delivered. RSET
        // clears the refused envelope before QUIT.
        QTest::newRow("recipient refused: reply carried, RSET sent, nothing moved")
            << RootSelected + Logout(6)
            << SmtpHello + SmtpMessage(QStringLiteral("550 5.1.1 <alice>: Recipient address rejected")) +
                   "C: RSET\nS: 250 ok\n" + SmtpQuit
            << false << 5 << QStringLiteral("550 5.1.1 <alice>: Recipient address rejected")
            << QStringList{QStringLiteral("begin 4"), QStringLiteral("end")};
        // The engine was given credentials and TLS was asked for, but the server does not offer
        // STARTTLS. The connection has to close right after EHLO, before any file is begun.
        QTest::newRow("STARTTLS not offered: no credentials sent")
            << RootSelected + Logout(6) << SmtpHello + QStringLiteral("expect-close\n") << true << 5
            << QStringLiteral("STARTTLS") << QStringList{QStringLiteral("end")};
        // The server accepted the message, but the one poll finds nothing and the timeout of 0
        // leaves no time for another. The jump from 104 to 204 without a 154 shows that no message
        // was found.
        QTest::newRow("message never arrives: names the file")
            << RootSelected +
                   "C: C6 SELECT \"Inbox\"\nS: C6 OK done\nC: C7 UID SEARCH UNDELETED HEADER Content-Type "
                   "\"" +
                   QString::fromLatin1(Boundary(1)) +
                   "\"\nS: "
                   "* SEARCH\n"
                   "S: C7 OK done\n" +
                   Logout(8)
            << SmtpHello + SmtpMessage() + SmtpQuit << false << 0 << QStringLiteral("a.txt")
            << QStringList{QStringLiteral("begin 4"),
                           QStringLiteral("work 104 Moving files to destination folder..."),
                           QStringLiteral("work 204 Moving files to destination folder..."),
                           QStringLiteral("end")};
        // The message was found, so 154 is reported although the move then fails. The error has to
        // name the file as left in Inbox, because it was delivered and uploading it again would
        // make a second copy. LOGOUT is still sent after the NO.
        QTest::newRow("refused move: the file is named as left in Inbox")
            << RootSelected +
                   "C: C6 SELECT \"Inbox\"\nS: C6 OK done\nC: C7 UID SEARCH UNDELETED HEADER Content-Type "
                   "\"" +
                   QString::fromLatin1(Boundary(1)) +
                   "\"\nS: "
                   "* SEARCH 3\n"
                   "S: C7 OK done\nC: C8 UID FETCH 3 (BODYSTRUCTURE)\nS: * 1 FETCH (UID 3 BODYSTRUCTURE " +
                   Structure(QStringLiteral("a.txt"), Boundary(1)) +
                   ")\nS: C8 OK done\nC: C9 UID MOVE 3 \"_SB\"\nS: C9 NO [OVERQUOTA] Quota exceeded\n" +
                   Logout(10)
            << SmtpHello + SmtpMessage() + SmtpQuit << false << 5 << QStringLiteral("in Inbox: a.txt")
            << QStringList{QStringLiteral("begin 4"),
                           QStringLiteral("work 104 Moving files to destination folder..."),
                           QStringLiteral("work 154 Moving files to destination folder..."),
                           QStringLiteral("work 204 Moving files to destination folder..."),
                           QStringLiteral("end")};
    }

    // One body for all rows. Each row expects an error, so an upload that succeeds fails at the
    // check of its text.
    void failures() {
        QFETCH(QString, imapScript);
        QFETCH(QString, smtpScript);
        QFETCH(bool, smtpTls);
        QFETCH(int, deliveryTimeout);
        QFETCH(QString, error);
        QFETCH(QStringList, events);
        TScriptedPeer imap(imapScript);
        TScriptedPeer smtp(smtpScript);
        TTestEngine engine;
        Configure(engine, imap, smtp, smtpTls, deliveryTimeout);
        QString raised;
        try {
            engine.UploadFiles({WriteFile(QStringLiteral("a.txt"), "abc")}, QStringLiteral("_SB"));
        } catch (const std::exception& e) {
            raised = QString::fromUtf8(e.what());
        }
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap)));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp)));
        QVERIFY2(raised.contains(error), qPrintable(raised));
        QCOMPARE(FEvents, events);
        // No row may put a login on the wire, including the one that has credentials but no TLS.
        QVERIFY(!smtp.received().contains("AUTH"));
        // A failure must not leave the IMAP connection open behind it.
        QVERIFY(!engine.Imap().isConnected());
    }

    // The first file is still filed after the second fails, and the error says where each one is.
    void failedBatchSaysWhereEachFileIs() {
        // Only a.txt's boundary is looked for and only its message moved: the failure ends the
        // sending, not the filing of what was delivered.
        TScriptedPeer imap(RootSelected + FindAndMove(6, QStringLiteral("a.txt"), 11, Boundary(1)) +
                           Logout(10));
        // There is no third envelope in the script. After the refusal of b.txt the engine must not
        // try c.txt, which is reported as not sent.
        TScriptedPeer smtp(SmtpHello + SmtpMessage() +
                           SmtpMessage(QStringLiteral("552 5.2.2 <alice>: Mailbox full")) +
                           "C: RSET\nS: 250 ok\n" + SmtpQuit);
        TTestEngine engine;
        Configure(engine, imap, smtp);
        QString raised;
        try {
            engine.UploadFiles({WriteFile(QStringLiteral("a.txt"), "12345"),
                                WriteFile(QStringLiteral("b.txt"), "1"),
                                WriteFile(QStringLiteral("c.txt"), "2")},
                               QStringLiteral("_SB"));
        } catch (const std::exception& e) {
            raised = QString::fromUtf8(e.what());
        }
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap)));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp)));
        const QStringList lines = raised.split(u'\n');
        // The first line is the cause, followed by one line per file in list order. The top folder
        // appears as "/" here, not under its mailbox name.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].contains(u"552 5.2.2 <alice>: Mailbox full"), qPrintable(raised));
        QCOMPARE(lines.mid(1),
                 (QStringList{QStringLiteral("a.txt: stored in \"/\""), QStringLiteral("b.txt: not sent"),
                              QStringLiteral("c.txt: not sent")}));
    }

    // A file in chunks whose later chunk is refused: what was sent is filed, and the error says
    // the file is incomplete instead of stored.
    void failedChunkSaysTheFileIsIncomplete() {
        // The search skips boundary 2, which was drawn to work out the chunk size. Boundary 1
        // belongs to a.txt and 3 to the first chunk of b.bin.
        TScriptedPeer imap(RootSelected +
                           FindBatch(6, "OR " + HeaderKey(1) + ' ' + HeaderKey(3),
                                     {{11, Boundary(1)}, {21, Boundary(3)}}, QStringLiteral("11,21"),
                                     QStringLiteral("11,21")) +
                           Logout(10));
        // Two messages are accepted, a.txt and the first chunk; the third is refused at its
        // recipient, so no further chunk is sent.
        TScriptedPeer smtp(SmtpHello + SmtpMessage() + SmtpMessage() +
                           SmtpMessage(QStringLiteral("554 5.7.1 <alice>: no more today")) +
                           "C: RSET\nS: 250 ok\n" + SmtpQuit);
        TTestEngine engine;
        Configure(engine, imap, smtp);
        // The options are read back and changed, which keeps the timeouts that Configure set. With
        // a limit of 2000 a.txt still fits in one message, while the 3000 bytes of b.bin, 4000 in
        // base64, must be split.
        TStorageOptions options = engine.Options();
        options.MaxMessageSize = 2000;
        engine.SetOptions(options);
        const QString raised = Attempt([&] {
            engine.UploadFiles({WriteFile(QStringLiteral("a.txt"), "12345"),
                                WriteFile(QStringLiteral("b.bin"), TestBytes(3000, 3))},
                               QStringLiteral("_SB"));
        });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp) + raised));
        const QStringList lines = raised.split(u'\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].contains(u"554 5.7.1"), qPrintable(raised));
        // A file with only some of its chunks in the folder must not count as stored, so its line
        // tells the user what to do with the remains.
        QCOMPARE(lines.mid(1),
                 (QStringList{QStringLiteral("a.txt: stored in \"/\""),
                              QStringLiteral("b.bin: only some of its chunks were sent; delete the "
                                             "incomplete file and upload it again")}));
        const QByteArrayList messages = smtp.messages();
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages[1].contains("X-Stowbox-Chunk: 1/"));
        QVERIFY(messages[1].size() <= 2000 + 3); // the final "." line
    }

    // A server that named no limit refuses the message as too large: the file goes once more in
    // chunks of at most half that message, each filed from Inbox; a refusal for a full mailbox
    // is not retried (failedBatchSaysWhereEachFileIs).
    void tooLargeIsRetriedInChunksOnce_data() {
        // One column is enough: both rows start with the same refusal and differ in what the
        // server makes of the second attempt.
        QTest::addColumn<bool>("retryRefused");
        QTest::newRow("retry taken") << false;
        QTest::newRow("retry refused too") << true;
    }
    void tooLargeIsRetriedInChunksOnce() {
        QFETCH(bool, retryRefused);
        // The refusal comes after the data, so the peer has received the message whole and it
        // appears in messages(). The first attempt's size is needed for the comparison below.
        const QString refusedData =
            QStringLiteral("C: DATA\nS: 354 go ahead\ndata\nS: 552 5.3.4 Message size exceeds fixed limit\n"
                           "C: RSET\nS: 250 ok\n");
        const QString accepted = QStringLiteral(
            "C: RSET\nS: 250 ok\nC: MAIL FROM:<alice>\nS: 250 ok\nC: RCPT TO:<alice>\nS: 250 ok\n");
        const QString name = QStringLiteral("a.bin");
        QString imapScript = RootSelected;
        QString smtpScript = SmtpHello + accepted + refusedData;
        // If the first chunk is refused too, the engine gives up: there is no third attempt with
        // smaller chunks, and with nothing delivered the IMAP side goes straight to LOGOUT.
        if (retryRefused) {
            smtpScript += accepted + refusedData + SmtpQuit;
            imapScript += Logout(6);
        } else {
            // Boundary 1 went with the refused message, 2 sized the chunks, 3 to 5 are theirs.
            for (int chunk = 1; chunk <= 3; ++chunk)
                smtpScript += SmtpMessage();
            smtpScript += SmtpQuit;
            // Three keys nest as "OR 3 OR 4 5". All chunks are found in one poll and moved by one
            // command, C9, so LOGOUT is C10.
            imapScript += FindBatch(6, "OR " + HeaderKey(3) + " OR " + HeaderKey(4) + ' ' + HeaderKey(5),
                                    {{10, Boundary(3)}, {20, Boundary(4)}, {30, Boundary(5)}},
                                    QStringLiteral("10,20,30"), QStringLiteral("10,20,30")) +
                          Logout(10);
        }
        TScriptedPeer imap(imapScript);
        TScriptedPeer smtp(smtpScript);
        TTestEngine engine;
        Configure(engine, imap, smtp);
        int ends = 0;
        engine.SetProgressHook([&](const TTransferProgress& report) {
            // Counts the files reported as sent in full. A chunk or a refused message must not add
            // to it.
            ends += report.Phase == TTransferPhase::tpSending && report.Step == TTransferStep::tsEnd;
        });
        // The 3000 bytes take 4000 characters in base64, before line ends and headers. At no more
        // than half the refused message each, chunk headers included, they need three chunks.
        const QByteArray data = TestBytes(3000, 5);
        const QString raised =
            Attempt([&] { engine.UploadFiles({WriteFile(name, data)}, QStringLiteral("_SB")); });
        // The refused message ends nothing: the file ends once, when all of it went.
        QCOMPARE(ends, retryRefused ? 0 : 1);
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp) + raised));
        const QByteArrayList messages = smtp.messages();
        // With the retry refused, the server saw the whole file and one chunk; otherwise the whole
        // file and three chunks.
        QCOMPARE(messages.size(), retryRefused ? 2 : 4);
        QVERIFY(!messages[0].contains("X-Stowbox-Chunk"));
        // messages[0] is the unsplit attempt, so the index of each later message is also its chunk
        // number, counted from 1.
        for (qsizetype i = 1; i < messages.size(); ++i) {
            QVERIFY2(messages[i].size() <= messages[0].size() / 2,
                     qPrintable(QString::number(messages[i].size())));
            QVERIFY(messages[i].contains("X-Stowbox-Chunk: " + QByteArray::number(i) + "/3;"));
        }
        if (retryRefused) {
            // The error has to carry the server's own reply and also say that the size of the
            // message was the reason.
            QVERIFY2(raised.contains(u"552 5.3.4"), qPrintable(raised));
            QVERIFY2(raised.contains(u"The server refused a message of ") && raised.contains(u"as too large"),
                     qPrintable(raised));
        } else {
            QVERIFY2(raised.isEmpty(), qPrintable(raised));
        }
    }

    // Without MOVE the copy is made by UID, and exactly the Inbox message is flagged and expunged;
    // its UID is not its sequence number.
    void uploadWithoutMoveFlagsAndExpungesItsInboxCopy() {
        QString imapScript = RootSelected + FindAndMove(6, QStringLiteral("a.txt"), 21, Boundary(1));
        // replace does nothing when the text is not found, so this has to match what FindAndMove
        // writes, tag and UID included. The copy, the flag and the expunge take C9 to C11 instead
        // of the single C9, which moves LOGOUT to C12. UID EXPUNGE names the message, so others
        // flagged deleted in Inbox stay.
        imapScript.replace(QStringLiteral("C: C9 UID MOVE 21 \"_SB\"\nS: C9 OK done\n"),
                           QStringLiteral("C: C9 UID COPY 21 \"_SB\"\nS: C9 OK [COPYUID 7 21 3] done\n"
                                          "C: C10 UID STORE 21 +FLAGS.SILENT (\\Deleted)\nS: C10 OK done\n"
                                          "C: C11 UID EXPUNGE 21\nS: * 2 EXPUNGE\nS: C11 OK done\n"));
        // Takes MOVE out of the announced capabilities and keeps UIDPLUS, which UID EXPUNGE needs.
        imapScript.replace(QStringLiteral("CAPABILITY IMAP4rev1 UIDPLUS MOVE"),
                           QStringLiteral("CAPABILITY IMAP4rev1 UIDPLUS"));
        UploadOneFileAsScripted(imapScript + Logout(12));
    }

    // An IMAP4rev2 server answers the search for the delivered message with ESEARCH only.
    void uploadFindsItsMessageThroughEsearch() {
        QString imapScript = RootSelected + FindAndMove(6, QStringLiteral("a.txt"), 21, Boundary(1));
        // The tag in the reply must be that of the search, C7, because FindAndMove starts at 6.
        // The range 20:21 stands for the same two hits that the plain SEARCH reply lists one by
        // one.
        imapScript.replace(QStringLiteral("S: * SEARCH 20 21\n"),
                           QStringLiteral("S: * ESEARCH (TAG \"C7\") UID ALL 20:21\n"));
        UploadOneFileAsScripted(imapScript + Logout(10));
    }

    // Messages arriving out of order are moved in list order (so the folder lists the files in that
    // order), one command per run of ascending Inbox UIDs, and reported in list order; each poll
    // searches only for those still missing, among the messages that came since the last poll's
    // SELECT. The set is sent as ranges.
    void batchFilesInListOrderWhateverTheDeliveryOrder() {
        // The first poll finds 30 to 32 for b, c and d, but a.txt is missing, so nothing is moved
        // yet. Its SELECT reported UIDNEXT 33, so the next search starts at UID 33. The third poll
        // finds a.txt at 33 and moves it first; C15 then moves 30:32. One command for all four
        // would file a.txt last, since servers go by ascending UID.
        TScriptedPeer imap(RootSelected +
                           FindBatch(6,
                                     "OR OR " + HeaderKey(1) + ' ' + HeaderKey(2) + " OR " + HeaderKey(3) +
                                         ' ' + HeaderKey(4),
                                     {{30, Boundary(2)}, {31, Boundary(3)}, {32, Boundary(4)}},
                                     QStringLiteral("30:32"), QString(), 33) +
                           FindBatch(9, HeaderKey(1), {}, QString(), QString(), 33, 33) +
                           FindBatch(11, HeaderKey(1), {{33, Boundary(1)}}, QStringLiteral("33"),
                                     QStringLiteral("33"), 34, 33) +
                           "C: C15 UID MOVE 30:32 \"_SB\"\nS: C15 OK done\n" + Logout(16));
        TScriptedPeer smtp(SmtpHello + SmtpMessage() + SmtpMessage() + SmtpMessage() + SmtpMessage() +
                           SmtpQuit);
        TTestEngine engine;
        Configure(engine, imap, smtp);
        QStringList filed;
        engine.SetProgressHook([&](const TTransferProgress& report) {
            // Keeps only the filing reports for single messages, so the list shows the order in
            // which files reached the folder.
            if (report.Phase == TTransferPhase::tpFiling && report.Step == TTransferStep::tsAdvance)
                filed << QStringLiteral("%1 %2").arg(report.FileIndex).arg(report.Name);
        });
        const QString raised = Attempt([&] {
            engine.UploadFiles(
                {WriteFile(QStringLiteral("a.txt"), "1"), WriteFile(QStringLiteral("b.txt"), "2"),
                 WriteFile(QStringLiteral("c.txt"), "3"), WriteFile(QStringLiteral("d.txt"), "4")},
                QStringLiteral("_SB"));
        });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp)));
        QCOMPARE(filed, (QStringList{QStringLiteral("0 a.txt"), QStringLiteral("1 b.txt"),
                                     QStringLiteral("2 c.txt"), QStringLiteral("3 d.txt")}));
    }

    // One message never arrives: the others are still filed, and the error says so per file.
    void batchWithAMissingMessageFilesTheRest() {
        // The first poll finds b.txt at 40 and holds it back, as a.txt comes before it in the
        // list. The second finds nothing, and with a timeout of 0 the waiting ends; C11 then moves
        // 40 alone. No UIDNEXT is reported here, so the second search is not limited to a range.
        TScriptedPeer imap(RootSelected +
                           FindBatch(6, "OR " + HeaderKey(1) + ' ' + HeaderKey(2), {{40, Boundary(2)}},
                                     QStringLiteral("40"), QString()) +
                           FindBatch(9, HeaderKey(1), {}, QString(), QString()) +
                           "C: C11 UID MOVE 40 \"_SB\"\nS: C11 OK done\n" + Logout(12));
        TScriptedPeer smtp(SmtpHello + SmtpMessage() + SmtpMessage() + SmtpQuit);
        TTestEngine engine;
        Configure(engine, imap, smtp, false, 0);
        const QString raised = Attempt([&] {
            engine.UploadFiles(
                {WriteFile(QStringLiteral("a.txt"), "1"), WriteFile(QStringLiteral("b.txt"), "2")},
                QStringLiteral("_SB"));
        });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp)));
        const QStringList lines = raised.split(u'\n');
        QCOMPARE(lines.size(), 3);
        // The first line names the missing file at its start and lists the files not moved at its
        // end. The lines after it say for each file where it is.
        QVERIFY2(lines[0].startsWith(QStringLiteral("\"a.txt\" did not arrive in Inbox")),
                 qPrintable(raised));
        QVERIFY2(lines[0].endsWith(QStringLiteral("not moved to \"/\": a.txt")), qPrintable(raised));
        QCOMPARE(lines.mid(1), (QStringList{QStringLiteral("a.txt: delivered, but waiting in Inbox"),
                                            QStringLiteral("b.txt: stored in \"/\"")}));
        const QString moving = QStringLiteral("Moving files to destination folder...");
        // A single 154 for the one message found, although two were sent.
        QCOMPARE(FEvents,
                 (QStringList{QStringLiteral("begin 4"), QStringLiteral("begin 4"), "work 104 " + moving,
                              "work 154 " + moving, "work 204 " + moving, QStringLiteral("end")}));
    }

    // Where the server offers PIPELINING the envelope goes out as one group (the peer answers only
    // once it has all three lines) with no RSET between messages; a recipient refused in the
    // middle of the group ends the sending with RSET, and the message sent before is filed.
    void pipelinedSendingWithARefusedRecipient() {
        TScriptedPeer imap(RootSelected + FindAndMove(6, QStringLiteral("a.txt"), 11, Boundary(1)) +
                           Logout(10));
        // The group for b.txt includes the 554 answer to the DATA already sent and the RSET after
        // it; QUIT follows.
        TScriptedPeer smtp(SmtpPipeliningHello + SmtpPipelined() +
                           SmtpPipelined(QStringLiteral("550 5.1.1 <alice>: Recipient address rejected")) +
                           SmtpQuit);
        TTestEngine engine;
        Configure(engine, imap, smtp);
        const QString raised = Attempt([&] {
            engine.UploadFiles(
                {WriteFile(QStringLiteral("a.txt"), "12345"), WriteFile(QStringLiteral("b.txt"), "1")},
                QStringLiteral("_SB"));
        });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp)));
        // Only a.txt's data arrived. After the refusal b.txt must not be sent, even though its
        // DATA command was.
        QCOMPARE(smtp.messages().size(), 1);
        // RSET directly before MAIL would be the unpipelined form. The one RSET in this dialogue
        // stands before QUIT.
        QVERIFY(!smtp.received().contains("RSET\r\nMAIL"));
        const QStringList lines = raised.split(u'\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].contains(u"550 5.1.1 <alice>: Recipient address rejected"), qPrintable(raised));
        QCOMPARE(lines.mid(1),
                 (QStringList{QStringLiteral("a.txt: stored in \"/\""), QStringLiteral("b.txt: not sent")}));
    }

    // Several files: a message is filed on the IMAP connection while the later ones are still
    // being sent. The SMTP peer answers for b.bin only once the IMAP peer has filed a.bin (a gate
    // between the two), so an upload that files only after sending never gets that answer. Beside
    // the sending, runs are copied, each poll's Inbox messages flagged deleted in one command and
    // all expunged at the end. The folder still gets the files in list order, and a failure or
    // cancel after the first was filed still says per file where each one is, with nothing left
    // behind in Inbox.
    void filesTheFirstWhileTheRestAreSent_data() {
        // gate is the name on which one peer waits and the other signals. Both later scripts begin
        // after a.bin: the SMTP one with the envelope of b.bin, the IMAP one at tag C11. An empty
        // error list stands for success.
        QTest::addColumn<QString>("gate");
        QTest::addColumn<QString>("smtpAfterFirst");
        QTest::addColumn<QString>("imapAfterFirst");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("error");

        // Ends after MAIL, because the rows put the wait at different places behind it.
        const QString envelope = QStringLiteral("C: RSET\nS: 250 ok\nC: MAIL FROM:<alice>\nS: 250 ok\n");
        // In the failing rows the Inbox copy of a.bin, already flagged, still has to be expunged
        // before LOGOUT.
        const QString expungeFirst = QStringLiteral("C: C11 UID EXPUNGE 11\nS: C11 OK done\n");
        // clang-format off
        QTest::newRow("all sent, the rest filed at the end")
            << QStringLiteral("filed-sent")
            << envelope + "C: RCPT TO:<alice>\nS: 250 ok\nC: DATA\nS: 354 go ahead\ndata\nwait filed-sent\n"
                          "S: 250 queued\n" + SmtpMessage() + SmtpQuit
            << FindBatch(11, "OR " + HeaderKey(2) + ' ' + HeaderKey(3), {{12, Boundary(2)}, {13, Boundary(3)}},
                         QStringLiteral("12:13"), QString()) +
                   "C: C14 UID COPY 12:13 \"_SB\"\nS: C14 OK done\n"
                   "C: C15 UID STORE 12:13 +FLAGS.SILENT (\\Deleted)\nS: C15 OK done\n"
                   "C: C16 UID EXPUNGE 11:13\nS: C16 OK done\n" + Logout(17)
            << false << QStringList();
        // The 550 is held back until a.bin is filed, so its line in the error must say stored.
        // Without the wait the refusal could come before the copy.
        QTest::newRow("recipient refused after the first was filed")
            << QStringLiteral("filed-refused")
            << envelope + "C: RCPT TO:<alice>\nwait filed-refused\n"
                          "S: 550 5.1.1 <alice>: Recipient address rejected\nC: RSET\nS: 250 ok\n" + SmtpQuit
            << expungeFirst + Logout(12) << false
            << QStringList{QStringLiteral("550 5.1.1 <alice>: Recipient address rejected"),
                           QStringLiteral("a.bin: stored in \"/\""), QStringLiteral("b.bin: not sent"),
                           QStringLiteral("c.txt: not sent")};
        // The server holds back the 354, so b.bin's data starts only after a.bin is filed. The
        // cancel, sent with the first of that data, therefore falls into a known state.
        QTest::newRow("cancelled after the first was filed")
            << QStringLiteral("filed-cancelled")
            << envelope + "C: RCPT TO:<alice>\nS: 250 ok\nC: DATA\nwait filed-cancelled\nS: 354 go ahead\n"
                          "data-dropped\n"
            << expungeFirst + Logout(12) << true
            << QStringList{QStringLiteral("The upload of \"b.bin\" was cancelled before it was delivered."),
                           QStringLiteral("a.bin: stored in \"/\""), QStringLiteral("b.bin: not sent"),
                           QStringLiteral("c.txt: not sent")};
        // clang-format on
    }
    void filesTheFirstWhileTheRestAreSent() {
        QFETCH(QString, gate);
        QFETCH(QString, smtpAfterFirst);
        QFETCH(QString, imapAfterFirst);
        QFETCH(bool, cancel);
        QFETCH(QStringList, error);
        // a.bin's message alone passes the bytes that start a poll while sending goes on.
        const qsizetype firstBytes = TInboxFiling::BytesPerEarlyPoll * 3 / 4 + 1;
        // The early poll searches for boundary 1 alone, as no other message has been delivered. It
        // copies and flags even though the server offers MOVE, leaving the expunge to the end. The
        // signal stands after the flagging, so the SMTP side goes on only when a.bin is completely
        // dealt with.
        TScriptedPeer imap(
            RootSelected +
            FindBatch(6, HeaderKey(1), {{11, Boundary(1)}}, QStringLiteral("11"), QString(), 11) +
            "C: C9 UID COPY 11 \"_SB\"\nS: C9 OK done\n"
            "C: C10 UID STORE 11 +FLAGS.SILENT (\\Deleted)\nS: C10 OK done\n"
            "signal " +
            gate + '\n' + imapAfterFirst);
        TScriptedPeer smtp(SmtpHello + SmtpMessage() + smtpAfterFirst);
        TTestEngine engine;
        Configure(engine, imap, smtp);
        QStringList filed;
        engine.SetProgressHook([&](const TTransferProgress& report) {
            if (report.Phase == TTransferPhase::tpFiling && report.Step == TTransferStep::tsAdvance)
                filed << QStringLiteral("%1 %2").arg(report.FileIndex).arg(report.Name);
            // File index 1 is b.bin. Without this condition the first data of a.bin would already
            // trigger the cancel.
            if (cancel && report.Phase == TTransferPhase::tpSending && report.FileIndex == 1 &&
                report.Step == TTransferStep::tsAdvance)
                engine.RequestCancel();
        });
        const QString raised = Attempt([&] {
            // a.bin must be first, as its size starts the early poll, and b.bin is large enough
            // for the cancel to find data still unsent.
            engine.UploadFiles({WriteFile(QStringLiteral("a.bin"), TestBytes(firstBytes, 1)),
                                WriteFile(QStringLiteral("b.bin"), TestBytes(300 * 1024, 2)),
                                WriteFile(QStringLiteral("c.txt"), "3")},
                               QStringLiteral("_SB"));
        });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(Failures(smtp).isEmpty(), qPrintable(Failures(smtp) + raised));
        if (error.isEmpty()) {
            QVERIFY2(raised.isEmpty(), qPrintable(raised));
            QCOMPARE(filed, (QStringList{QStringLiteral("0 a.bin"), QStringLiteral("1 b.bin"),
                                         QStringLiteral("2 c.txt")}));
        } else {
            const QStringList lines = raised.split(u'\n');
            // The first line only has to contain the expected cause; the lines per file must match
            // exactly.
            QCOMPARE(lines.size(), error.size());
            QVERIFY2(lines[0].contains(error[0]), qPrintable(raised));
            QCOMPARE(lines.mid(1), error.mid(1));
            QCOMPARE(filed, QStringList{QStringLiteral("0 a.bin")});
        }
        QVERIFY(!engine.Imap().isConnected());
    }

    // A name the server chose ("../x", "/etc/x") becomes one file name inside the directory.
    void downloadFilesKeepServerNamesInsideTheDirectory() {
        // Both files are in one mailbox, so one SELECT serves both fetches. Empty bodies are
        // enough, as only the names matter here.
        TScriptedPeer imap(
            LoggedIn +
            "C: C3 SELECT \"_SB\"\nS: * OK [UIDVALIDITY 7] ok\nS: C3 OK [READ-WRITE] done\n"
            "C: C4 UID FETCH 5 (BODY[2])\nS= * 1 FETCH (UID 5 BODY[2] {0}\\r\\n)\\r\\n\nS: C4 OK done\n"
            "C: C5 UID FETCH 6 (BODY[2])\nS= * 2 FETCH (UID 6 BODY[2] {0}\\r\\n)\\r\\n\nS: C5 OK done\n" +
            Logout(6));
        // An empty script: downloads use IMAP only, but Configure needs a second port.
        TScriptedPeer smtp{QString()};
        TTestEngine engine;
        Configure(engine, imap, smtp);
        TFileInfos files;
        // One name climbs out of the directory and the other is absolute. Only the last component
        // of each may be used.
        for (const auto& [uid, name] : {std::pair{5u, QStringLiteral("../escape.txt")},
                                        std::pair{6u, QStringLiteral("/tmp/absolute.txt")}}) {
            auto file = std::make_shared<TFileInfo>();
            file->Mailbox = QStringLiteral("_SB");
            file->FileName = name;
            file->Size = 0;
            file->Uid = uid;
            file->UidValidity = 7;
            file->PartIndex = 2;
            file->Section = "2";
            files << file;
        }
        // A subdirectory, so that "../escape.txt" taken literally would land in FDir, where the
        // last check looks for it.
        const QString into = FDir.filePath(QStringLiteral("into"));
        QDir().mkpath(into);
        const QString raised = Attempt([&] { engine.DownloadFiles(files, into); });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        QCOMPARE(QDir(into).entryList(QDir::Files), (QStringList{"absolute.txt", "escape.txt"}));
        QVERIFY(!QFile::exists(FDir.filePath(QStringLiteral("escape.txt"))));
    }

    // The pass phrase of the settings, not the built-in one, decrypts the download.
    void downloadDecryptsWithTheConfiguredPassphrase() {
        // 13 bytes are no multiple of Blowfish's 8-byte block. The ciphertext keeps the length of
        // the plain text, so the listed size applies to both.
        const QByteArray plain("thirteen byte");
        QByteArray encrypted = plain;
        TBlowfish cipher;
        cipher.InitFromPassphrase<TSha1>("not the default");
        cipher.EncryptCbc(encrypted.constData(), encrypted.data(), encrypted.size());
        // 13 bytes give 20 characters of base64, 22 with the line end. The script announces {22}
        // and spells the line end as an escape, which is why the last two bytes are cut off before
        // the text is inserted.
        const QByteArray text = encrypted.toBase64() + "\r\n";
        TScriptedPeer imap(LoggedIn +
                           "C: C3 SELECT \"_SB\"\nS: * OK [UIDVALIDITY 7] ok\nS: C3 OK [READ-WRITE] done\n"
                           "C: C4 UID FETCH 5 (BODY[2])\nS: * 1 FETCH (UID 5 BODY[2] {" +
                           QString::number(text.size()) + "}\nS= " + QString::fromLatin1(text.chopped(2)) +
                           "\\r\\n)\\r\\n\nS: C4 OK done\n" + Logout(5));
        TScriptedPeer smtp{QString()};
        TTestEngine engine;
        Configure(engine, imap, smtp);
        // Changes the pass phrase after Configure and before the download, on top of the timeouts
        // set there.
        TStorageOptions options = engine.Options();
        options.ContainerPassphrase = "not the default";
        engine.SetOptions(options);
        TFileInfo file;
        file.Mailbox = QStringLiteral("_SB");
        file.FileName = QStringLiteral("secret.txt");
        file.Size = plain.size();
        file.Uid = 5;
        file.UidValidity = 7;
        file.PartIndex = 2;
        file.Section = "2";
        const QString target = FDir.filePath(QStringLiteral("secret.txt"));
        const QString raised = Attempt([&] { engine.DownloadFile(file, target); });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        // The comparison would also fail if the cipher had the right key but the block left over
        // at the end were handled differently in the two directions.
        QCOMPARE(ReadAll(target), plain);
    }

    // Delete and move act on the listed UIDs (here unlike the sequence numbers), and only while
    // the folder's UIDVALIDITY is the one the listing saw.
    void deleteAndMoveByUidWithinTheListedValidity_data() {
        // The dialogue starts after the login, at C3. error is empty where the operation has to
        // succeed.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("dialogue");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("chunked"); // a set of chunks 42, 43 and 45 of 4 (44 missing)
        // %1 is the UIDVALIDITY the server reports: the listing saw 7, so 8 makes the operation
        // stop after the SELECT.
        const QString selected =
            QStringLiteral("C: C3 SELECT \"_SB\"\nS: * 3 EXISTS\nS: * OK [UIDVALIDITY %1] ok\n"
                           "S: C3 OK [READ-WRITE] done\n");
        // The UID is 42 while the server reports sequence number 2 as expunged. A command that
        // used the number from the listing would not match the script.
        QTest::newRow("delete") << "delete"
                                << selected.arg(7) +
                                       "C: C4 UID STORE 42 +FLAGS.SILENT (\\Deleted)\nS: C4 OK done\n"
                                       "C: C5 UID EXPUNGE 42\nS: * 2 EXPUNGE\nS: C5 OK done\n" +
                                       Logout(6)
                                << QString() << false;
        // Under another validity UID 42 may be a different message, so nothing may be flagged: the
        // only command after the SELECT is LOGOUT.
        QTest::newRow("delete after UIDVALIDITY changed")
            << "delete" << selected.arg(8) + Logout(4) << "has changed on the server since it was listed"
            << false;
        // The hierarchy separator is asked for with tag 4, because "dest" has to become the
        // mailbox "_SB/dest".
        QTest::newRow("move") << "move"
                              << selected.arg(7) + SeparatorAsked(4) +
                                     "C: C5 UID MOVE 42 \"_SB/dest\"\nS: * 2 EXPUNGE\nS: C5 OK done\n" +
                                     Logout(6)
                              << QString() << false;
        // The check comes before the separator is asked for, so this dialogue is as short as that
        // of the delete.
        QTest::newRow("move after UIDVALIDITY changed")
            << "move" << selected.arg(8) + Logout(4) << "has changed on the server since it was listed"
            << false;
        // Every chunk that is there goes, in one command each.
        QTest::newRow("delete a chunk set")
            << "delete"
            << selected.arg(7) +
                   "C: C4 UID STORE 42,43,45 +FLAGS.SILENT (\\Deleted)\nS: C4 OK done\n"
                   "C: C5 UID EXPUNGE 42,43,45\nS: * 2 EXPUNGE\nS: * 2 EXPUNGE\nS: * 2 EXPUNGE\nS: C5 OK "
                   "done\n" +
                   Logout(6)
            << QString() << true;
        // One UID MOVE for all the chunks present, so the set is not spread over two folders by
        // separate commands.
        QTest::newRow("move a chunk set")
            << "move"
            << selected.arg(7) + SeparatorAsked(4) +
                   "C: C5 UID MOVE 42,43,45 \"_SB/dest\"\nS: * 2 EXPUNGE\nS: * 2 EXPUNGE\nS: * 2 EXPUNGE\n"
                   "S: C5 OK done\n" +
                   Logout(6)
            << QString() << true;
    }

    void deleteAndMoveByUidWithinTheListedValidity() {
        QFETCH(QString, operation);
        QFETCH(QString, dialogue);
        QFETCH(QString, error);
        QFETCH(bool, chunked);
        TScriptedPeer imap(LoggedIn + dialogue);
        TScriptedPeer smtp{QString()};
        TTestEngine engine;
        Configure(engine, imap, smtp);
        // The sequence number 2 is filled in on purpose next to a different UID, so that using the
        // wrong one shows up in the dialogue.
        const auto listed = [](quint32 uid) {
            auto file = std::make_shared<TFileInfo>();
            file->Mailbox = QStringLiteral("_SB");
            file->FileName = QStringLiteral("a.txt");
            file->MessageNumber = 2;
            file->Uid = uid;
            file->UidValidity = 7;
            return file;
        };
        auto file = listed(42);
        // The listed file is itself the chunk with UID 42 and also carries the set. Count is 4
        // with three chunks present, so an incomplete file can still be deleted and moved.
        if (chunked) {
            auto set = std::make_shared<TChunkSet>();
            set->Count = 4;
            set->Chunks = {listed(42), listed(43), listed(45)};
            file->Chunks = set;
        }
        QString raised;
        try {
            if (operation == u"delete")
                engine.DeleteFiles(QStringLiteral("/"), {file});
            else
                engine.MoveFiles(TFileInfos{file}, QStringLiteral("/"), QStringLiteral("dest"));
        } catch (const std::exception& e) {
            raised = QString::fromUtf8(e.what());
        }
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + "\nraised: " + raised));
        if (error.isEmpty())
            QVERIFY2(raised.isEmpty(), qPrintable(raised));
        else
            QVERIFY2(raised.contains(error), qPrintable(raised));
    }

    void namesTheSubjectCannotCarryAreRefusedFirst_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("character");
        // "=?" starts an encoded word in a mail header, so a reader could decode the name into
        // something else. The error names the question mark.
        QTest::newRow("encoded-word start") << "a=?b.txt"
                                            << "?";
        // The subject has the form "STOWBOX:name:,size", in which a colon ends the name.
        QTest::newRow("colon") << "c:d.txt"
                               << ":";
        // A bar stands for an underscore in the subject, so a real one could not be told apart
        // when the name is read back.
        QTest::newRow("bar") << "e|f.txt"
                             << "|";
        QTest::newRow("greater-than") << "g>h.txt"
                                      << ">";
        QTest::newRow("double quote") << "say \"hi\".txt"
                                      << "\"";
    }

    // Nothing reaches either server; the error names the character.
    void namesTheSubjectCannotCarryAreRefusedFirst() {
        QFETCH(QString, name);
        QFETCH(QString, character);
        TScriptedPeer imap{QString()};
        TScriptedPeer smtp{QString()};
        TTestEngine engine;
        Configure(engine, imap, smtp);
        // A good file stands first in the list: all names have to be checked before the first one
        // is sent, or ok.txt would already be on its way.
        const QString ok = WriteFile(QStringLiteral("ok.txt"), "fine");
        QString raised;
        try {
            engine.UploadFiles({ok, WriteFile(name, "abc")}, QStringLiteral("_SB"));
        } catch (const std::exception& e) {
            raised = QString::fromUtf8(e.what());
        }
        QVERIFY2(raised.contains("its name contains '" + character + "'"), qPrintable(raised));
        QVERIFY2(raised.contains(name), qPrintable(raised));
        // Not even a login: nothing was written to either connection.
        QCOMPARE(imap.received(), QByteArray());
        QCOMPARE(smtp.received(), QByteArray());
        // A null character means that the name can be stored. The name tried here has a space, an
        // underscore and punctuation that must not be refused.
        QCOMPARE(TStorageEngine::UnstorableNameCharacter(QStringLiteral("plain name_1, (2) [x] & y.txt")),
                 QChar());
    }

    void emptyFileDownloadsAsEmpty_data() {
        QTest::addColumn<QString>("reply");
        // The zero-length literal ends with its line break, and the closing bracket follows at
        // once. The whole reply is sent raw, so both line ends are spelled out.
        QTest::newRow("empty literal (Dovecot)") << "S= * 1 FETCH (UID 5 BODY[2] {0}\\r\\n)\\r\\n\n";
        QTest::newRow("empty quoted string (Cyrus)") << "S: * 1 FETCH (UID 5 BODY[2] \"\")\n";
        // The tilde marks a literal8, the form for binary data; it too has no bytes after the line
        // break.
        QTest::newRow("empty literal8") << "S= * 1 FETCH (UID 5 BODY[2] ~{0}\\r\\n)\\r\\n\n";
    }

    // An empty stored file replaces what was there with an empty file, whatever form of empty
    // string the server sends.
    void emptyFileDownloadsAsEmpty() {
        QFETCH(QString, reply);
        TScriptedPeer imap(LoggedIn +
                           "C: C3 SELECT \"_SB\"\nS: * OK [UIDVALIDITY 7] ok\nS: C3 OK [READ-WRITE] done\n"
                           "C: C4 UID FETCH 5 (BODY[2])\n" +
                           reply + "S: C4 OK done\n" + Logout(5));
        TScriptedPeer smtp{QString()};
        TTestEngine engine;
        Configure(engine, imap, smtp);
        // The old content makes the test tell a file that was replaced from one that was left
        // alone because no data came.
        const QString target = WriteFile(QStringLiteral("empty.txt"), "old content");
        TFileInfo file;
        file.Mailbox = QStringLiteral("_SB");
        file.FileName = QStringLiteral("empty.txt");
        file.Size = 0;
        file.Uid = 5;
        file.UidValidity = 7;
        file.PartIndex = 2;
        file.Section = "2";
        const QString raised = Attempt([&] { engine.DownloadFile(file, target); });
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap) + raised));
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        // Checked on its own, so that a removed file is not mistaken for an empty one.
        QVERIFY(QFile::exists(target));
        QCOMPARE(ReadAll(target), QByteArray());
    }

    void droppedDownloadKeepsTheDestination() {
        // The server announces 1000 bytes, sends a small part of them and resets the connection.
        // The listed 700 bytes take 936 characters of base64 before line ends, so 1000 is accepted
        // and the download really begins.
        TScriptedPeer imap(LoggedIn +
                           "C: C3 SELECT \"_SB\"\nS: * OK [UIDVALIDITY 7] ok\nS: C3 OK [READ-WRITE] done\n"
                           "C: C4 UID FETCH 5 (BODY[2])\nS: * 1 FETCH (UID 5 BODY[2] {1000}\n"
                           "S= QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\\r\\n\nreset\n");
        TScriptedPeer smtp{QString()}; // never reached: downloads use IMAP only
        TTestEngine engine;
        Configure(engine, imap, smtp);
        QStringList download;
        // The size in the begin event is the announced 1000, not the listed 700.
        FProgressEvents->SetOnDownloadWorkBegin(
            [&](void*, TWorkMode, qint64 size) { download << QStringLiteral("begin %1").arg(size); });
        FProgressEvents->SetOnDownloadWorkEnd([&](void*, TWorkMode) { download << QStringLiteral("end"); });
        const QString target = WriteFile(QStringLiteral("kept.txt"), "the user's file");
        TFileInfo file;
        file.Mailbox = QStringLiteral("_SB");
        file.FileName = QStringLiteral("kept.txt");
        file.Size = 700;
        file.Uid = 5;
        file.UidValidity = 7;
        file.PartIndex = 2;
        file.Section = "2";
        QVERIFY_THROWS_EXCEPTION(std::exception, engine.DownloadFile(file, target));
        QVERIFY2(Failures(imap).isEmpty(), qPrintable(Failures(imap)));
        // The end is reported for a failed download too, so a progress display that began is also
        // closed.
        QCOMPARE(download, (QStringList{QStringLiteral("begin 1000"), QStringLiteral("end")}));
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the user's file"));
        // The pattern also matches names that begin with kept.txt, so a temporary left beside the
        // file would show up.
        QCOMPARE(QDir(FDir.path()).entryList({QStringLiteral("kept.txt*")}, QDir::Files),
                 QStringList{"kept.txt"});
        QVERIFY(!engine.Imap().isConnected());
    }

    void downloadStopsAtWhatTheListingAllows_data() {
        // listedSize is what the listing says the file holds, with -1 for unknown. The rows fail
        // at different moments: on the announced length, while the data is decoded, or after it
        // has all arrived.
        QTest::addColumn<qint64>("listedSize");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("error");

        QTest::newRow("announced literal far above the listed size")
            << qint64(100003) << "S: * 1 FETCH (UID 5 BODY[2] {99999999999}\nS= QUJD\n"
            << "announced 99999999999 bytes";
        // 100003 bytes take 133340 characters of base64 plus line ends, far below 200 million. The
        // announcement alone is reason to stop, before the data is read.
        QTest::newRow("200 MB literal for a file of 100003 bytes")
            << qint64(100003) << "S: * 1 FETCH (UID 5 BODY[2] {200000000}\nS= QUJD\n"
            << "announced 200000000 bytes";
        // 100 bytes need 136 characters, so a literal of 4 cannot hold the file.
        QTest::newRow("literal too short for the listed size")
            << qint64(100) << "S: * 1 FETCH (UID 5 BODY[2] {4}\nS= QUJD\n"
            << "announced 4 bytes";
        // Without a listed size there is still an upper limit on what is accepted.
        QTest::newRow("no listed size: literal beyond any stored file")
            << qint64(-1) << "S: * 1 FETCH (UID 5 BODY[2] {99999999999}\nS= QUJD\n"
            << "announced 99999999999 bytes";
        // The length passes, as 6 bytes take 8 characters and 10 are announced. But six of the ten
        // are line ends, and "QUJD" decodes to 3 bytes, which shows only when the data has ended.
        QTest::newRow("fewer bytes than listed")
            << qint64(6)
            << "S: * 1 FETCH (UID 5 BODY[2] {10}\nS= QUJD\\r\\n\\r\\n\\r\\n)\\r\\n\nS: C4 OK done\n"
            << "is damaged: 3 bytes arrived, 6 were stored";
        // The UID follows the body, so the mismatch can be noticed only after the data was
        // received. That is one reason to write to a temporary first.
        QTest::newRow("another message's body, its UID after the data")
            << qint64(3) << "S: * 2 FETCH (BODY[2] {4}\nS= QUJD UID 6)\\r\\n\nS: C4 OK done\n"
            << "sent BODY[2] of message 2 (UID 6) when BODY[2] of UID 5 was asked for";
        // The right message but its first part, which would be the text and not the file.
        QTest::newRow("another section")
            << qint64(3) << "S: * 1 FETCH (UID 5 BODY[1] {4}\nS= QUJD)\\r\\n\nS: C4 OK done\n"
            << "sent BODY[1] of message 1 (UID 5) when BODY[2] of UID 5 was asked for";
        // 3 bytes need 4 characters, and the announced 8 are still accepted because line ends may
        // be among them. The text decodes to 6 bytes, so the limit has to be applied to the
        // decoded data as well.
        QTest::newRow("decoded data passes the listed size")
            << qint64(3) << "S: * 1 FETCH (UID 5 BODY[2] {8}\nS= QUJDREVG)\\r\\n\nS: C4 OK done\n"
            << "more data for";
    }

    // The temporary never grows past what the listing allows, and the user's file stays.
    void downloadStopsAtWhatTheListingAllows() {
        QFETCH(qint64, listedSize);
        QFETCH(QString, reply);
        QFETCH(QString, error);
        // No LOGOUT is scripted: after such a reply the engine drops the connection, as the last
        // check confirms.
        TScriptedPeer imap(LoggedIn +
                           "C: C3 SELECT \"_SB\"\nS: * OK [UIDVALIDITY 7] ok\nS: C3 OK [READ-WRITE] done\n"
                           "C: C4 UID FETCH 5 (BODY[2])\n" +
                           reply);
        TScriptedPeer smtp{QString()};
        TTestEngine engine;
        Configure(engine, imap, smtp);
        // Written again for each row, since the directory is shared by all of them.
        const QString target = WriteFile(QStringLiteral("kept.txt"), "the user's file");
        TFileInfo file;
        file.Mailbox = QStringLiteral("_SB");
        file.FileName = QStringLiteral("kept.txt");
        file.Size = listedSize;
        file.Uid = 5;
        file.UidValidity = 7;
        file.PartIndex = 2;
        file.Section = "2";
        QString raised;
        try {
            engine.DownloadFile(file, target);
        } catch (const std::exception& e) {
            raised = QString::fromUtf8(e.what());
        }
        // An empty text, from a download that raised nothing, fails here as well.
        QVERIFY2(raised.contains(error), qPrintable(raised));
        QCOMPARE(ReadAll(target), QByteArray("the user's file"));
        // The rejected data must not stay behind in a temporary next to the user's file.
        QCOMPARE(QDir(FDir.path()).entryList({QStringLiteral("kept.txt*")}, QDir::Files),
                 QStringList{"kept.txt"});
        QVERIFY(!engine.Imap().isConnected());
        imap.finish();
    }
};

// As these tests need an event loop but no window, a core application is enough. The moc output
// for the class above is included after it.
QTEST_GUILESS_MAIN(TestTransferWire)
#include "tst_transferwire.moc"
