// The status bar's notice of uploads waiting in Inbox, against a scripted server.
#include "TScriptedPeer.h"
#include "storage/UGMailStorage.h"
#include "ui/TEngineGateway.h"
#include "ui/TInboxNotice.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

const QString Connect = QStringLiteral(R"(
    S: * OK ready
    C: C1 LOGIN "alice" "pw"
    S: C1 OK done
    C: C2 CAPABILITY
    S: * CAPABILITY IMAP4rev1 UIDPLUS MOVE
    S: C2 OK done
)");

// An upload of ours: sent from the account, with a boundary of the composer's form.
const QByteArray Header =
    "Subject: STOWBOX:w.txt:,3\r\nDate: Wed, 5 Mar 2025 14:03:09 +0100\r\nFrom: \"alice\" <alice>\r\n\r\n";
const QString Structure = QStringLiteral(
    R"((("text" "plain" NIL NIL NIL "7bit" 19 1 NIL NIL NIL NIL))"
    R"(("application" "octet-stream" ("name" "w.txt.crp") NIL NIL "base64" 4 1 NIL NIL NIL NIL))"
    R"( "mixed" ("boundary" "abcdefghij=_klmnopqrstuvwxyzABCDEF") NIL NIL NIL))");

// The listing of Inbox from tag C3 on: one waiting upload at UID 42 (sequence number 2), or none.
QString InboxListing(bool waiting) {
    QString script = QStringLiteral("C: C3 SELECT \"INBOX\"\nS: * 2 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n"
                                    "S: C3 OK done\nC: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\n");
    if (!waiting)
        return script + "S: * SEARCH\nS: C4 OK done\nC: C5 LOGOUT\nS: * BYE bye\nS: C5 OK done\n";
    return script +
           "S: * SEARCH 2\nS: C4 OK done\nC: C5 FETCH 2 (UID BODY.PEEK[HEADER.FIELDS (SUBJECT DATE "
           "X-STOWBOX-CHUNK FROM)] "
           "BODYSTRUCTURE)\n" +
           "S: * 2 FETCH (UID 42 BODY[HEADER.FIELDS (SUBJECT DATE X-STOWBOX-CHUNK FROM)] {" +
           QString::number(Header.size()) +
           "}\nS= " + QString::fromLatin1(Header).replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n")) +
           " BODYSTRUCTURE " + Structure +
           ")\\r\\n\nS: C5 OK done\nC: C6 LOGOUT\nS: * BYE bye\nS: C6 OK done\n";
}

} // namespace

class TestInboxNotice : public QObject {
    Q_OBJECT

private slots:
    // Shown with the count after a listing finds one; its command files exactly that message into
    // the selected folder, then the notice hides and the window lists the folder again.
    void showsAndFilesWaitingUploads() {
        TScriptedPeer peer(Connect + InboxListing(true) + "accept\n" + Connect + InboxListing(true) +
                           "accept\n" + Connect + R"(
            C: C3 LIST "" ""
            S: * LIST (\Noselect) "/" ""
            S: C3 OK done
            C: C4 SELECT "_SB/kept"
            S: C4 OK done
            C: C5 SELECT "INBOX"
            S: * 2 EXISTS
            S: * OK [UIDVALIDITY 7] ok
            S: C5 OK done
            C: C6 SELECT "INBOX"
            S: * 2 EXISTS
            S: * OK [UIDVALIDITY 7] ok
            S: C6 OK done
            C: C7 UID MOVE 42 "_SB/kept"
            S: * 2 EXPUNGE
            S: C7 OK done
            C: C8 LOGOUT
            S: * BYE bye
            S: C8 OK done
            accept
        )" + Connect + InboxListing(false));
        // The notice reaches the engine only through the gateway, on the engine's own thread.
        TEngineGateway gateway;
        gateway.Start();
        TStorageEngine& engine = *gateway.Engine();
        TStorageOptions options;
        options.ConnectTimeout = 5;
        options.ReadTimeout = 5;
        engine.SetOptions(options);
        engine.Configure(false, false, QStringLiteral("127.0.0.1"), QStringLiteral("alice"),
                         QStringLiteral("pw"), QStringLiteral("127.0.0.1"), QString(), QString(), peer.port(),
                         1, false);
        int listed = 0;
        TInboxNotice notice(
            gateway, [] { return QStringLiteral("_SB/kept"); }, [&] { ++listed; });
        QVERIFY(notice.isHidden());
        notice.Refresh();
        QCOMPARE(notice.Waiting(), 1);
        QVERIFY(!notice.isHidden());
        QCOMPARE(notice.Text(), QStringLiteral("\"w.txt\" was uploaded but waits in Inbox"));
        QVERIFY(!notice.FileButton()->isFlat()); // a button that looks like one
        // An error box would wait for a click: close it and fail with its text.
        QString error;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                error = box->text();
                box->reject();
            }
        });
        closer.start(50);
        notice.FileButton()->click();
        QVERIFY2(error.isEmpty(), qPrintable(error + "\n" + peer.finish().join(u'\n')));
        const QStringList failures = peer.finish();
        QVERIFY2(failures.isEmpty(),
                 qPrintable(failures.join(u'\n') + "\n" + QString::fromUtf8(peer.received())));
        QCOMPARE(notice.Waiting(), 0);
        QVERIFY(notice.isHidden());
        QCOMPARE(listed, 1);
    }

    void namesWhatWaits_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("one")  << QStringList{"a.txt"} << "\"a.txt\" was uploaded but waits in Inbox";
        QTest::newRow("two")  << QStringList{"a.txt", "b.txt"} << "2 uploaded files wait in Inbox: a.txt, b.txt";
        QTest::newRow("five") << QStringList{"a", "b", "c", "d", "e"} << "5 uploaded files wait in Inbox: a, b, c, ...";
        // clang-format on
    }

    void namesWhatWaits() {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QCOMPARE(TInboxNotice::NoticeText(names), text);
    }
};

QTEST_MAIN(TestInboxNotice)
#include "tst_inboxnotice.moc"
