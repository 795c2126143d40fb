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
};

QTEST_GUILESS_MAIN(TestDeliveryFinderWire)
#include "tst_deliveryfinderwire.moc"
