// Which messages in Inbox are uploads of this program: the composer's boundary and the account as
// sender, whatever their Subject says.
#include "ImapTree.h"
#include "storage/TOwnUploads.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Checks how IsOwnUpload recognises an upload: a multipart structure whose boundary has the form
// the composer draws, together with a single sender equal to the account. One test ties the two
// sides together by passing boundaries from NewBoundary to IsDrawnBoundary; the table then varies
// header and boundary one at a time.
const QString Account = QStringLiteral("bob@example.org");

QByteArray Structure(const QByteArray& boundary) {
    return "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)(\"application\" \"octet-stream\" "
           "(\"name\" \"a.txt.crp\") NIL NIL \"base64\" 4 NIL NIL NIL NIL) \"mixed\" "
           "(\"boundary\" \"" +
           boundary + "\") NIL NIL NIL)";
}

} // namespace

class TestOwnUploads : public QObject {
    Q_OBJECT

private slots:
    void composerBoundaries() {
        // A fixed seed gives the same thousand boundaries on each run, so a failure can be
        // repeated.
        QRandomGenerator random(7);
        for (int i = 0; i < 1000; ++i)
            QVERIFY(TStoredMessageComposer::IsDrawnBoundary(TStoredMessageComposer::NewBoundary(random)));
    }

    void messages_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("boundary");
        QTest::addColumn<bool>("own");
        // This is 35 characters long. left(34) drops the G and gives a valid boundary, and
        // left(33) is one character short.
        const QByteArray ours = "abcdefghij=_klmnopqrstuvwxyzABCDEFG";
        const QByteArray from = "From: \"bob@example.org\" <bob@example.org>\r\n";
        // clang-format off
        QTest::newRow("ours")                  << from << ours.left(34) << true;
        QTest::newRow("sender's case")         << QByteArray("From: <Bob@Example.ORG>\r\n") << ours.left(34) << true;
        QTest::newRow("a bare address")        << QByteArray("From: bob@example.org\r\n") << ours.left(34) << true;
        // The account stands in the display name here, but the address in angle brackets is what
        // counts.
        QTest::newRow("another sender")        << QByteArray("From: \"bob@example.org\" <eve@example.org>\r\n") << ours.left(34) << false;
        // One matching From field is not enough when a second one names somebody else.
        QTest::newRow("two senders")           << from + "From: <eve@example.org>\r\n" << ours.left(34) << false;
        QTest::newRow("no sender")             << QByteArray("Subject: x\r\n") << ours.left(34) << false;
        // Also 34 characters with =_ inside, so length and marker alone do not make a boundary
        // ours.
        QTest::newRow("another boundary")      << from << QByteArray("----=_Part_1234_5678.1700000000000") << false;
        QTest::newRow("one character short")   << from << ours.left(33) << false;
        QTest::newRow("no =_")                 << from << QByteArray("abcdefghijklmnopqrstuvwxyzABCDEFGH") << false;
        QTest::newRow("=_ first")              << from << QByteArray("=_cdefghijklmnopqrstuvwxyzABCDEFGH") << false;
        QTest::newRow("a character not drawn") << from << QByteArray("abcdefghij=_klmnopqrstuvwxyzABCDE0") << false;
        // clang-format on
    }

    void messages() {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, boundary);
        QFETCH(bool, own);
        QCOMPARE(IsOwnUpload(header, ImapTree(Structure(boundary)), Account), own);
    }

    void singlePartIsNoUpload() {
        // The attachment's name looks like an upload's, but without a multipart there is no
        // boundary to recognise.
        const QByteArray part =
            "(\"application\" \"octet-stream\" (\"name\" \"a.txt.crp\") NIL NIL \"base64\" 4)";
        QVERIFY(!IsOwnUpload("From: <bob@example.org>\r\n", ImapTree(part), Account));
    }
};

QTEST_APPLESS_MAIN(TestOwnUploads)
#include "tst_ownuploads.moc"
