// What re-encryption decides without a server: whether format-1 plain bytes can be told from the
// random bytes a wrong pass phrase gives, and how the copies of one name pair up after a run that
// stopped between storing a new copy and deleting the old one.
#include "storage/ReencryptPairing.h"
#include "storage/TPlainContentCheck.h"

#include <QRandomGenerator>
#include <QTest>

// Checks the two decisions of re-encryption on made-up data. TPlainContentCheck is fed bytes and
// says whether they look like real content, and PlanCopies receives the readings of all copies of
// one name and returns a plan for each, at the same index. The helpers below build readings and
// plans briefly enough for the tables. Both list types are declared to Qt's meta-type system
// because the tables carry them as columns.
Q_DECLARE_METATYPE(QList<TCopyReading>)
Q_DECLARE_METATYPE(QList<TCopyPlan>)

namespace {

// The seed fixes the bytes, so a row or a failing seed gives the same data on each run. The array
// starts uninitialised and the loop fills all of it.
QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// One character repeated 32 times stands for a SHA-256 digest: the same letter in two readings
// means the same content.
TCopyReading Current(char sha) {
    return {TCopyState::csCurrent, QByteArray(32, sha)};
}
TCopyReading Old(char sha) {
    return {TCopyState::csOld, QByteArray(32, sha)};
}
TCopyReading Unreadable() {
    return {TCopyState::csUnreadable, {}};
}

// The partner is an index into the list of copies; -1 means that the copy has none.
TCopyPlan Plan(TCopyAction action, qsizetype partner = -1) {
    return {action, partner};
}

} // namespace

// Comparing two lists finds this operator through the namespace of TCopyPlan, so it has to stay
// outside the unnamed namespace above.
bool operator==(const TCopyPlan& a, const TCopyPlan& b) {
    return a.Action == b.Action && a.Partner == b.Partner;
}

namespace QTest {
// Lets a failed comparison print the plans as action/partner pairs instead of giving no values.
template <> char* toString(const QList<TCopyPlan>& plans) {
    QByteArrayList parts;
    for (const TCopyPlan& plan : plans)
        parts << QByteArray::number(int(plan.Action)) + '/' + QByteArray::number(plan.Partner);
    // QTest releases the returned text with delete[], so it has to be a copy made by qstrdup.
    return qstrdup(parts.join(' ').constData());
}
} // namespace QTest

class TestReencryptLogic : public QObject {
    Q_OBJECT

private slots:
    void plainContent_data() {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<bool>("looksLikeData");
        // After its first four bytes the content is random, so the signature alone has to decide
        // the result.
        QByteArray zipLike = RandomBytes(5000, 7);
        zipLike.replace(0, 4, "PK\x03\x04");
        QByteArray mp4Like = RandomBytes(5000, 8);
        mp4Like.replace(4, 4, "ftyp");
        QByteArray textWithNul = QByteArray("a line of text that goes on\n").repeated(3);
        // Replaces one letter among 84 bytes, so the text is no longer free of NULs but still
        // mostly printable.
        textWithNul[10] = '\0';
        // clang-format off
        QTest::newRow("text") << QByteArray("Meeting notes, Tuesday\n- budget\n") << true;
        QTest::newRow("UTF-8 text") << QStringLiteral("Grüße aus Köln, Ωμέγα und 日本語\r\n").toUtf8() << true;
        // Proper text, but ten bytes are too few to rule out chance, so the answer stays no.
        QTest::newRow("text too short to tell") << QByteArray("short note") << false;
        // The last byte opens a two-byte sequence whose second byte is missing, so these 31 bytes
        // do not pass as UTF-8 text.
        QTest::newRow("UTF-8 sequence cut at the end") << (QByteArray(30, 'a') + "\xc3") << false;
        QTest::newRow("zip signature") << zipLike << true;
        QTest::newRow("signature at offset 4") << mp4Like << true;
        QTest::newRow("zeros") << QByteArray(100, '\0') << true;
        QTest::newRow("text with a NUL: by its counts") << textWithNul << true;
        QTest::newRow("random, 24 bytes") << RandomBytes(24, 1) << false;
        QTest::newRow("random, 64 bytes") << RandomBytes(64, 2) << false;
        QTest::newRow("random, 1000 bytes") << RandomBytes(1000, 3) << false;
        QTest::newRow("random, 1 MiB") << RandomBytes(1 << 20, 4) << false;
        QTest::newRow("empty") << QByteArray() << false;
        // clang-format on
    }

    // Fed in pieces of every size, as the file is read.
    void plainContent() {
        QFETCH(QByteArray, plain);
        QFETCH(bool, looksLikeData);
        // The answer must not depend on how the bytes are cut. In pieces of three, the signature
        // at offsets 4 to 7 arrives split between the second and third call.
        for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(1 << 20)}) {
            TPlainContentCheck check;
            // The last piece is shortened to what is left: 5000 bytes in threes end with two bytes
            // at 4998. For empty content the loop does not run, so a check that was given nothing
            // has to answer no.
            for (qsizetype at = 0; at < plain.size(); at += piece)
                check.Add(QByteArrayView(plain).sliced(at, std::min(piece, plain.size() - at)));
            QCOMPARE(check.LooksLikeData(), looksLikeData);
        }
    }

    // Random bytes of every length pass none of the checks; many seeds, as a wrong pass phrase
    // gives a different one for each file.
    void randomBytesNeverLookLikeData() {
        // 2000 seeds give lengths from 1 to 300: seed 299 makes 300 bytes and seed 300 makes one.
        for (quint32 seed = 100; seed < 2100; ++seed) {
            const QByteArray bytes = RandomBytes(qsizetype(seed % 300) + 1, seed);
            TPlainContentCheck check;
            check.Add(bytes);
            QVERIFY2(!check.LooksLikeData(), qPrintable(QString::number(seed)));
        }
    }

    void pairing_data() {
        QTest::addColumn<QList<TCopyReading>>("copies");
        QTest::addColumn<QList<TCopyPlan>>("plans");
        using A = TCopyAction;
        // clang-format off
        QTest::newRow("one old copy")
            << QList<TCopyReading>{Old('a')} << QList<TCopyPlan>{Plan(A::caStore)};
        QTest::newRow("one current copy")
            << QList<TCopyReading>{Current('a')} << QList<TCopyPlan>{Plan(A::caSkip)};
        QTest::newRow("unreadable")
            << QList<TCopyReading>{Unreadable()} << QList<TCopyPlan>{Plan(A::caLeaveAlone)};
        // The current copy proves that the old one's content is stored again, so the old one can
        // go. Each names the other's index.
        QTest::newRow("stopped before the old copy went")
            << QList<TCopyReading>{Old('a'), Current('a')}
            << QList<TCopyPlan>{Plan(A::caDeleteOld, 1), Plan(A::caPartner, 0)};
        QTest::newRow("new copy listed first")
            << QList<TCopyReading>{Current('a'), Old('a')}
            << QList<TCopyPlan>{Plan(A::caPartner, 1), Plan(A::caDeleteOld, 0)};
        // The digests differ, so the current copy says nothing about the old one, which still has
        // to be stored again.
        QTest::newRow("same name, other file")
            << QList<TCopyReading>{Old('a'), Current('b')}
            << QList<TCopyPlan>{Plan(A::caStore), Plan(A::caSkip)};
        // A current copy accounts for one old copy. The first old one takes index 2 and the second
        // is stored again; deleting both would leave one copy where there were two.
        QTest::newRow("two equal old copies, one stored again already")
            << QList<TCopyReading>{Old('a'), Old('a'), Current('a')}
            << QList<TCopyPlan>{Plan(A::caDeleteOld, 2), Plan(A::caStore), Plan(A::caPartner, 0)};
        // Old copies take equal current ones in list order, each used once: 0 with 1, then 2 with
        // 3.
        QTest::newRow("two equal old copies, both stored again")
            << QList<TCopyReading>{Old('a'), Current('a'), Old('a'), Current('a')}
            << QList<TCopyPlan>{Plan(A::caDeleteOld, 1), Plan(A::caPartner, 0),
                                Plan(A::caDeleteOld, 3), Plan(A::caPartner, 2)};
        // A copy that could not be read has no digest to compare, so it is neither deleted nor
        // given a partner.
        QTest::newRow("an unreadable copy pairs with nothing")
            << QList<TCopyReading>{Unreadable(), Current(0)}
            << QList<TCopyPlan>{Plan(A::caLeaveAlone), Plan(A::caSkip)};
        // clang-format on
    }

    void pairing() {
        QFETCH(QList<TCopyReading>, copies);
        QFETCH(QList<TCopyPlan>, plans);
        QCOMPARE(PlanCopies(copies), plans);
    }
};

QTEST_APPLESS_MAIN(TestReencryptLogic)
#include "tst_reencryptlogic.moc"
