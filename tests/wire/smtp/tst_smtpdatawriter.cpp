// Message text on the wire: CRLF line ends and dot-stuffing, wherever the writes split.
#include "TMemoryConnection.h"
#include "storage/smtp/TSmtpDataWriter.h"

#include <QTest>

namespace {

QByteArray sent(const QByteArrayList& chunks, QList<qint64>* progress = nullptr) {
    TMemoryConnection connection;
    TSmtpDataWriter writer(connection, [&](qint64 n) {
        if (progress)
            *progress << n;
    });
    for (const QByteArray& chunk : chunks)
        writer.append(chunk);
    writer.finish();
    return connection.written();
}

QByteArrayList bytewise(const QByteArrayList& chunks) {
    QByteArrayList out;
    for (const QByteArray& chunk : chunks)
        for (const char c : chunk)
            out << QByteArray(1, c);
    return out;
}

} // namespace

class TestSmtpDataWriter : public QObject {
    Q_OBJECT

private slots:
    void stuffsDotsAndEndsLines_data();
    void stuffsDotsAndEndsLines();
    void sendsLargeTextInChunksWithProgress();
    void refusesWritesAfterTheEnd();
};

void TestSmtpDataWriter::stuffsDotsAndEndsLines_data() {
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("empty message") << QByteArrayList{} << QByteArray(".\r\n");
    QTest::newRow("plain line") << QByteArrayList{"a line\r\n"} << QByteArray("a line\r\n.\r\n");
    QTest::newRow("no final line end") << QByteArrayList{"x"} << QByteArray("x\r\n.\r\n");
    QTest::newRow("leading dot") << QByteArrayList{".start\r\n"} << QByteArray("..start\r\n.\r\n");
    QTest::newRow("line of one dot") << QByteArrayList{"a\r\n.\r\nb\r\n"}
                                     << QByteArray("a\r\n..\r\nb\r\n.\r\n");
    QTest::newRow("end marker inside the text") << QByteArrayList{"a\r\n.\r\n", "MAIL FROM:<x>\r\n"}
                                                << QByteArray("a\r\n..\r\nMAIL FROM:<x>\r\n.\r\n");
    QTest::newRow("only the first dot of a line")
        << QByteArrayList{"..", ".x.\r\n"} << QByteArray("....x.\r\n.\r\n");
    QTest::newRow("bare LF") << QByteArrayList{"a\n.b\n"} << QByteArray("a\r\n..b\r\n.\r\n");
    QTest::newRow("bare CR") << QByteArrayList{"a\rb\r"} << QByteArray("a\r\nb\r\n.\r\n");
    QTest::newRow("CR and LF in different writes")
        << QByteArrayList{"a\r", "\nb"} << QByteArray("a\r\nb\r\n.\r\n");
    QTest::newRow("dot after a split line end")
        << QByteArrayList{"a\r", "\n", ".b"} << QByteArray("a\r\n..b\r\n.\r\n");
    QTest::newRow("empty lines") << QByteArrayList{"\r\n\n\r\n"} << QByteArray("\r\n\r\n\r\n.\r\n");
    QTest::newRow("dot after empty write")
        << QByteArrayList{"a\n", "", ".", ""} << QByteArray("a\r\n..\r\n.\r\n");
    QTest::newRow("binary bytes kept")
        << QByteArrayList{QByteArray("\0\x7f\xff", 3)} << QByteArray("\0\x7f\xff\r\n.\r\n", 8);
}

void TestSmtpDataWriter::stuffsDotsAndEndsLines() {
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArray, wire);
    QCOMPARE(sent(chunks), wire);
    QCOMPARE(sent(bytewise(chunks)), wire);
    QCOMPARE(sent({chunks.join()}), wire);
}

void TestSmtpDataWriter::sendsLargeTextInChunksWithProgress() {
    // A base64 body as the message composer writes it, in its own chunk sizes.
    const QByteArray line = QByteArray(76, 'A') + "\r\n";
    QByteArray text;
    while (text.size() < 5 * TSmtpDataWriter::FlushBytes)
        text += line;
    QByteArrayList chunks;
    for (qsizetype i = 0; i < text.size(); i += 11 * 1000)
        chunks << text.mid(i, 11 * 1000);

    QList<qint64> progress;
    const QByteArray wire = sent(chunks, &progress);
    QCOMPARE(wire, text + ".\r\n");
    QVERIFY(progress.size() >= 5);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(progress.last(), text.size());
}

void TestSmtpDataWriter::refusesWritesAfterTheEnd() {
    TMemoryConnection connection;
    TSmtpDataWriter writer(connection, {});
    writer.append("a\r\n");
    writer.finish();
    QCOMPARE(writer.write("b\r\n"), qint64(-1));
    QVERIFY(!writer.errorString().isEmpty());
    QCOMPARE(connection.written(), QByteArray("a\r\n.\r\n"));
}

QTEST_GUILESS_MAIN(TestSmtpDataWriter)
#include "tst_smtpdatawriter.moc"
