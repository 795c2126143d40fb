// The search for delivered uploads against a scripted IMAP server: which UIDs a poll may skip.
#include "EngineDialogue.h"
#include "storage/TDeliveryFinder.h"
#include "storage/imap/TImapClient.h"

#include <QtTest>

using namespace EngineDialogue;

namespace {

QByteArrayList Boundaries(int count) {
    QByteArrayList out;
    for (int i = 1; i <= count; ++i)
        out << "b" + QByteArray::number(i);
    return out;
}

// SELECT of Inbox from tag, reporting uidNext.
QString SelectInbox(int tag, quint32 uidNext) {
    return QStringLiteral("C: C%1 SELECT \"Inbox\"\nS: * OK [UIDNEXT %2] next\nS: C%1 OK done\n")
        .arg(tag)
        .arg(uidNext);
}

} // namespace

class TestDeliveryFinderWire : public QObject {
    Q_OBJECT

private slots:
    // The first poll's searches get the replies given; the second poll may skip the UIDs below
    // the first poll's UIDNEXT only when every search of the first was answered.
    void refusedSearchKeepsTheSearchedMark_data() {
        QTest::addColumn<int>("boundaries");
        QTest::addColumn<QStringList>("firstReplies");
        QTest::addColumn<QString>("secondRange");

        // 129 boundaries take two searches (BoundariesPerSearch is 128).
        // clang-format off
        QTest::newRow("every search answered") << 1 << QStringList{"S: * SEARCH"} << "UID 10:\\* ";
        QTest::newRow("two searches answered") << 129 << QStringList{"S: * SEARCH", "S: * SEARCH"} << "UID 10:\\* ";
        QTest::newRow("search refused") << 1 << QStringList{"NO"} << "";
        QTest::newRow("search refused as bad") << 1 << QStringList{"BAD"} << "";
        QTest::newRow("second of two searches refused") << 129 << QStringList{"S: * SEARCH", "NO"} << "";
        QTest::newRow("first of two searches refused") << 129 << QStringList{"NO", "S: * SEARCH"} << "";
        // clang-format on
    }

    void refusedSearchKeepsTheSearchedMark() {
        QFETCH(int, boundaries);
        QFETCH(QStringList, firstReplies);
        QFETCH(QString, secondRange);

        int tag = 3;
        QString script = LoggedIn + SelectInbox(tag++, 10);
        for (const QString& reply : firstReplies) {
            script += QStringLiteral("C~ C%1 UID SEARCH UNDELETED .*\n").arg(tag);
            script += reply.startsWith(u'S') ? reply + QStringLiteral("\nS: C%1 OK done\n").arg(tag)
                                             : QStringLiteral("S: C%1 %2 refused\n").arg(tag).arg(reply);
            ++tag;
        }
        script += SelectInbox(tag++, 12);
        for (qsizetype i = 0; i < firstReplies.size(); ++i, ++tag)
            script += QStringLiteral("C~ C%1 UID SEARCH %2UNDELETED .*\nS: * SEARCH\nS: C%1 OK done\n")
                          .arg(tag)
                          .arg(secondRange);
        TScriptedPeer peer(script + Logout(tag));
        try {
            TImapClient imap;
            imap.setEndpoint(peer.endpoint());
            QVERIFY(imap.connectAndLogin(QStringLiteral("alice"), QStringLiteral("pw")));
            TDeliveryFinder finder(imap, Boundaries(boundaries));
            QVERIFY(finder.Poll().isEmpty());
            QVERIFY(finder.Poll().isEmpty());
            QVERIFY(!finder.AllFound());
            imap.close();
        } catch (const std::exception& e) {
            QFAIL(qPrintable(QString::fromUtf8(e.what()) + u'\n' + Failures(peer)));
        }
        const QString failures = Failures(peer);
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
    }

    // A message added while polls go on (the upload files while it sends) is searched from where
    // Inbox stood before it was sent: a poll that ran meanwhile without its boundary may have
    // passed its UID already, when the server delivered it before the sender heard so.
    void addedMessageIsSearchedFromItsMark_data() {
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("range");

        // clang-format off
        QTest::newRow("marked before the first poll") << 0 << "";
        QTest::newRow("marked after the first poll") << 1 << "UID 10:* ";
        QTest::newRow("marked under another UIDVALIDITY") << 2 << "";
        // clang-format on
    }

    void addedMessageIsSearchedFromItsMark() {
        QFETCH(int, mark);
        QFETCH(QString, range);
        const QString select = QStringLiteral("C: C%1 SELECT \"Inbox\"\nS: * OK [UIDVALIDITY 7] v\nS: * OK "
                                              "[UIDNEXT %2] next\nS: C%1 OK done\n");
        const QString script =
            LoggedIn + select.arg(3).arg(10) +
            "C: C4 UID SEARCH UNDELETED HEADER Content-Type \"b1\"\nS: * SEARCH\nS: C4 OK done\n" +
            select.arg(5).arg(12) + "C: C6 UID SEARCH " + range +
            "UNDELETED OR HEADER Content-Type \"b1\" HEADER Content-Type \"b2\"\nS: * SEARCH 9\nS: C6 OK "
            "done\n"
            "C: C7 UID FETCH 9 (BODYSTRUCTURE)\n"
            "S: * 1 FETCH (UID 9 BODYSTRUCTURE ((\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1 NIL NIL NIL "
            "NIL) "
            "\"mixed\" (\"boundary\" \"b2\") NIL NIL NIL))\nS: C7 OK done\n";
        TScriptedPeer peer(script + Logout(8));
        try {
            TImapClient imap;
            imap.setEndpoint(peer.endpoint());
            QVERIFY(imap.connectAndLogin(QStringLiteral("alice"), QStringLiteral("pw")));
            TDeliveryFinder finder(imap);
            const TDeliveryFinder::TMark before = finder.Mark();
            finder.Add("b1", before);
            QVERIFY(finder.Poll().isEmpty());
            const TDeliveryFinder::TMark marks[] = {before, finder.Mark(), {6, 10}};
            QCOMPARE(finder.Add("b2", marks[mark]), qsizetype(1));
            const QList<TDeliveryFinder::TFound> found = finder.Poll();
            QCOMPARE(found.size(), qsizetype(1));
            QCOMPARE(found[0].Index, qsizetype(1));
            QCOMPARE(found[0].Uid, quint32(9));
            QCOMPARE(finder.Missing(), QList<qsizetype>{0});
            imap.close();
        } catch (const std::exception& e) {
            QFAIL(qPrintable(QString::fromUtf8(e.what()) + u'\n' + Failures(peer)));
        }
        const QString failures = Failures(peer);
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
    }
};

QTEST_GUILESS_MAIN(TestDeliveryFinderWire)
#include "tst_deliveryfinderwire.moc"
