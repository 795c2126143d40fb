// What a command's result says of its search replies, counted without expanding ranges.
#include "storage/imap/TImapParser.h"
#include "storage/imap/TImapResult.h"

#include <QTest>

namespace {

// The result of the command tagged C4 that received these untagged lines.
TImapResult Result(const QByteArrayList& lines) {
    // Lines are passed without their line end, which is added before parsing.
    TImapResult result;
    for (const QByteArray& line : lines)
        result.untagged.append(TImapParser::parse(line + "\r\n"));
    // The tag matters: an ESEARCH reply that names a different one is not counted.
    result.tagged = TImapParser::parse("C4 OK done\r\n");
    return result;
}

} // namespace

class TestImapResult : public QObject {
    Q_OBJECT

private slots:
    void countsSearchReplies_data() {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QList<quint32>>("numbers"); // checked when the count is small

        // clang-format off
        QTest::newRow("SEARCH") << QByteArrayList{"* SEARCH 3 1"} << qint64(2) << QList<quint32>{3, 1};
        QTest::newRow("two SEARCH replies") << QByteArrayList{"* SEARCH 3", "* SEARCH 5"} << qint64(2) << QList<quint32>{3, 5};
        // The reversed range 4:3 is read as 3 to 4, and the order of the parts is kept: 9 first,
        // then 3 and 4.
        QTest::newRow("ESEARCH ranges") << QByteArrayList{"* ESEARCH (TAG \"C4\") UID ALL 9,4:3"} << qint64(3) << QList<quint32>{9, 3, 4};
        QTest::newRow("ESEARCH of another tag") << QByteArrayList{"* ESEARCH (TAG \"C1\") ALL 1:5"} << qint64(0) << QList<quint32>{};
        QTest::newRow("ESEARCH of everything") << QByteArrayList{"* ESEARCH (TAG \"C4\") ALL 1:4294967295"} << qint64(4294967295) << QList<quint32>{};
        // Without a TAG the reply still counts. Overlaps are not merged, so the sum is 2 ×
        // 4294967295, which needs 64 bits.
        QTest::newRow("ESEARCH of everything twice") << QByteArrayList{"* ESEARCH ALL 4294967295:1,1:4294967295"} << qint64(8589934590) << QList<quint32>{};
        // A star has no known value, so the count is -1, distinct from 0 for no matches.
        QTest::newRow("ESEARCH with *") << QByteArrayList{"* ESEARCH (TAG \"C4\") ALL 2:*"} << qint64(-1) << QList<quint32>{};
        QTest::newRow("ESEARCH with zero") << QByteArrayList{"* ESEARCH ALL 0,3"} << qint64(-1) << QList<quint32>{};
        // 4294967296 is one more than 32 bits can hold.
        QTest::newRow("ESEARCH past the largest number") << QByteArrayList{"* ESEARCH ALL 1:4294967296"} << qint64(-1) << QList<quint32>{};
        // clang-format on
    }

    void countsSearchReplies() {
        QFETCH(QByteArrayList, lines);
        QFETCH(qint64, count);
        QFETCH(QList<quint32>, numbers);
        const TImapResult result = Result(lines);
        QCOMPARE(result.searchCount(), count);
        // Expanding the largest row would build a list of over four billion numbers, so the values
        // are compared for small counts and skipped for -1.
        if (count >= 0 && count <= 10)
            QCOMPARE(result.searchNumbers(), numbers);
    }
};

QTEST_GUILESS_MAIN(TestImapResult)
#include "tst_imapresult.moc"
