// Framer: one response at a time from arbitrary reads, literals counted, body sections streamed.
#include "TMemoryConnection.h"
#include "TRecordingBodySink.h"
#include "storage/imap/EImapError.h"
#include "storage/imap/TImapFramer.h"
#include "storage/imap/TImapParser.h"
#include "storage/net/EConnectionError.h"

#include <QTest>

#include <malloc.h>

namespace {

// Three CRLFs sit inside this literal, so a framer that cut at line ends would split it.
const QByteArray Header = "Subject: STOWBOX:a.txt:,17\r\nFrom: a@b\r\n\r\n";

QByteArray sampleStream() {
    // The 5-byte literal is itself {1} plus CRLF, so taking its content for an announcement would
    // shift the frames after it. The LIST reply ends in an empty literal, after which the line
    // still has to be closed.
    return "* 3 EXISTS\r\n"
           "* 1 FETCH (UID 7 RFC822.HEADER {" +
           QByteArray::number(Header.size()) + "}\r\n" + Header +
           " BODY[HEADER.FIELDS (SUBJECT)] {5}\r\n{1}\r\n)\r\n"
           "* LIST () \"/\" {0}\r\n\r\n"
           "C4 OK done\r\n";
}

QByteArrayList sampleFrames() {
    return {"* 3 EXISTS\r\n",
            "* 1 FETCH (UID 7 RFC822.HEADER {" + QByteArray::number(Header.size()) + "}\r\n" + Header +
                " BODY[HEADER.FIELDS (SUBJECT)] {5}\r\n{1}\r\n)\r\n",
            "* LIST () \"/\" {0}\r\n\r\n", "C4 OK done\r\n"};
}

QByteArrayList frameAll(TImapFramer& framer, int count) {
    QByteArrayList frames;
    // next() throws once the data runs out, so count must not exceed the responses in the stream.
    for (int i = 0; i < count; ++i)
        frames << framer.next();
    return frames;
}

// 44 bytes with both CRLFs, the number that the sink events and the trace lines expect.
const QByteArray Body = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\r\nMDEy\r\n";

// marker "~" makes the literal a literal8 (RFC 3516).
QByteArray bodyReply(const QByteArray& item, const QByteArray& marker = {}) {
    // FLAGS comes after the literal and a tagged line after that, so a wrong byte count shows up
    // in what follows the body.
    return "* 5 FETCH (UID 9 " + item + " " + marker + "{" + QByteArray::number(Body.size()) + "}\r\n" +
           Body + " FLAGS (\\Seen))\r\nC3 OK FETCH done\r\n";
}

} // namespace

class TestImapFramer : public QObject {
    Q_OBJECT

private slots:
    void framesWhateverTheReadsSplit_data();
    void framesWhateverTheReadsSplit();
    void streamsBodySections_data();
    void streamsBodySections();
    void holdsLiteral8Bytes_data();
    void holdsLiteral8Bytes();
    void holdsOtherLiteralsWhileStreaming();
    void endsTheSinkWhenTheConnectionDrops();
    void endsTheSinkWhenItThrows();
    void refusesLiteralsOverTheCap();
    void reservesNothingForAnAnnouncedLiteral();
    void tracesLinesButNotStreamedBodies();
};

void TestImapFramer::framesWhateverTheReadsSplit_data() {
    QTest::addColumn<int>("chunkSize");
    // Size 1 breaks up each CRLF and each {n}; 4096 delivers the whole stream in a single read, so
    // later responses must be kept for the next calls.
    for (int size : {1, 2, 3, 5, 7, 13, 64, 4096})
        QTest::addRow("chunks of %d", size) << size;
}

void TestImapFramer::framesWhateverTheReadsSplit() {
    QFETCH(int, chunkSize);
    TMemoryConnection connection(TMemoryConnection::split(sampleStream(), chunkSize));
    TImapFramer framer;
    framer.setConnection(&connection);
    const QByteArrayList frames = frameAll(framer, 4);
    QCOMPARE(frames, sampleFrames());
    // The framed bytes are what the parser reads: the header arrives whole, CRLFs inside it kept.
    const TImapResponse fetch = TImapParser::parse(frames[1]);
    // data is 1, FETCH and the list; in the list, names and values alternate, so items 3 and 5 are
    // the values of RFC822.HEADER and BODY[...].
    QCOMPARE(fetch.data[2].items[3].text, Header);
    QCOMPARE(fetch.data[2].items[5].text, QByteArray("{1}\r\n"));
    // Running out of data after the last whole frame is an error, not an empty frame.
    QVERIFY_THROWS_EXCEPTION(EConnectionError, framer.next());
}

void TestImapFramer::streamsBodySections_data() {
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QByteArray>("begin");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<QByteArray>("marker");

    // The begin event holds the sequence number 5, not the UID 9, then the section and the
    // announced size.
    QTest::newRow("BODY[2]") << QByteArray("BODY[2]") << QByteArray("begin 5 [2] 44") << 7 << QByteArray();
    QTest::newRow("nested part, one read")
        << QByteArray("BODY[1.2]") << QByteArray("begin 5 [1.2] 44") << 4096 << QByteArray();
    // The <0> offset does not appear in the section name the sink sees.
    QTest::newRow("partial") << QByteArray("BODY[2]<0>") << QByteArray("begin 5 [2] 44") << 11
                             << QByteArray();
    QTest::newRow("whole message") << QByteArray("body[]") << QByteArray("begin 5 [] 44") << 1
                                   << QByteArray();
    QTest::newRow("literal8") << QByteArray("BODY[2]") << QByteArray("begin 5 [2] 44") << 3
                              << QByteArray("~");
    QTest::newRow("literal8, partial, one read")
        << QByteArray("BODY[2]<0>") << QByteArray("begin 5 [2] 44") << 4096 << QByteArray("~");
}

void TestImapFramer::streamsBodySections() {
    QFETCH(QByteArray, item);
    QFETCH(QByteArray, begin);
    QFETCH(int, chunkSize);
    QFETCH(QByteArray, marker);
    TMemoryConnection connection(TMemoryConnection::split(bodyReply(item, marker), chunkSize));
    TRecordingBodySink sink;
    TImapFramer framer;
    framer.setConnection(&connection);
    framer.setBodySink(&sink);

    const QByteArray frame = framer.next();
    // The body is gone from the frame, replaced by an empty literal so that the parser still finds
    // a value in its place. A ~ marker is dropped as well.
    QCOMPARE(frame, "* 5 FETCH (UID 9 " + item + " {0}\r\n FLAGS (\\Seen))\r\n");
    QCOMPARE(sink.events, QByteArrayList({begin, "end complete"}));
    QCOMPARE(sink.data, Body);
    QVERIFY(!sink.progressCounts.isEmpty());
    QCOMPARE(sink.progressCounts.last(), Body.size());
    QVERIFY(std::is_sorted(sink.progressCounts.begin(), sink.progressCounts.end()));
    const TImapResponse parsed = TImapParser::parse(frame);
    QCOMPARE(parsed.data[2].items[1].text, QByteArray("9"));
    // The tagged line comes out intact, so the framer took neither too few nor too many bytes for
    // the body.
    QCOMPARE(framer.next(), QByteArray("C3 OK FETCH done\r\n"));
}

void TestImapFramer::holdsLiteral8Bytes_data() {
    QTest::addColumn<int>("chunkSize");
    for (int size : {1, 4, 4096})
        QTest::addRow("chunks of %d", size) << size;
}

// A literal8 is counted like a literal: its CR, LF and NUL bytes do not end the response.
void TestImapFramer::holdsLiteral8Bytes() {
    QFETCH(int, chunkSize);
    // QByteArrayLiteral keeps the NUL that a plain C string would stop at. The 16 bytes also hold
    // a line that looks like a response of its own.
    const QByteArray binary = QByteArrayLiteral("a\r\n\0* 1 EXISTS\r\n");
    const QByteArray reply = "* 2 FETCH (BINARY[2] ~{" + QByteArray::number(binary.size()) + "}\r\n" +
                             binary + " UID 4)\r\nC2 OK done\r\n";
    TMemoryConnection connection(TMemoryConnection::split(reply, chunkSize));
    TRecordingBodySink sink;
    TImapFramer framer;
    framer.setConnection(&connection);
    framer.setBodySink(&sink); // BINARY is no body section: held, not streamed
    const QByteArray frame = framer.next();
    // A held literal stays as it was sent, marker and count included: ~{16}.
    QCOMPARE(frame, reply.left(reply.indexOf("C2 OK")));
    QCOMPARE(TImapParser::parse(frame).data[2].items[1].text, binary);
    QVERIFY(sink.events.isEmpty());
    QCOMPARE(framer.next(), QByteArray("C2 OK done\r\n"));
}

void TestImapFramer::holdsOtherLiteralsWhileStreaming() {
    TMemoryConnection connection(TMemoryConnection::split(sampleStream(), 5));
    TRecordingBodySink sink;
    TImapFramer framer;
    framer.setConnection(&connection);
    framer.setBodySink(&sink);
    // RFC822.HEADER is not a body section; BODY[HEADER.FIELDS ...] is, and goes to the sink.
    const QByteArrayList frames = frameAll(framer, 4);
    QVERIFY(frames[1].contains(Header));
    QVERIFY(frames[1].endsWith("BODY[HEADER.FIELDS (SUBJECT)] {0}\r\n)\r\n"));
    QCOMPARE(sink.events, QByteArrayList({"begin 1 [HEADER.FIELDS (SUBJECT)] 5", "end complete"}));
    QCOMPARE(sink.data, QByteArray("{1}\r\n"));
}

void TestImapFramer::endsTheSinkWhenTheConnectionDrops() {
    const QByteArray reply = bodyReply("BODY[2]");
    TMemoryConnection connection(TMemoryConnection::split(reply.left(reply.indexOf(Body) + 10), 4));
    TRecordingBodySink sink;
    TImapFramer framer;
    framer.setConnection(&connection);
    framer.setBodySink(&sink);
    // The stream stops 10 bytes into the body. The sink is told of the failure, and the caller
    // still gets the connection error.
    QVERIFY_THROWS_EXCEPTION(EConnectionError, framer.next());
    QCOMPARE(sink.events, QByteArrayList({"begin 5 [2] 44", "end failed"}));
    QCOMPARE(sink.data, Body.left(10));
}

void TestImapFramer::endsTheSinkWhenItThrows() {
    TMemoryConnection connection(TMemoryConnection::split(bodyReply("BODY[2]"), 8));
    TRecordingBodySink sink;
    // The sink itself throws here; it still gets its closing call, and the exception comes out of
    // next().
    sink.failAfter = 20;
    TImapFramer framer;
    framer.setConnection(&connection);
    framer.setBodySink(&sink);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, framer.next());
    QCOMPARE(sink.events, QByteArrayList({"begin 5 [2] 44", "end failed"}));
}

void TestImapFramer::refusesLiteralsOverTheCap() {
    const qint64 over = TImapFramer::MaxHeldBytes + 1;
    // abc is a second read that must not be asked for: the announcement alone is enough to refuse.
    TMemoryConnection connection({"* 1 FETCH (RFC822.HEADER {" + QByteArray::number(over) + "}\r\n", "abc"});
    TImapFramer framer;
    framer.setConnection(&connection);
    try {
        framer.next();
        QFAIL("an oversized literal was accepted");
    } catch (const EImapError& e) {
        // 64 MiB is 67108864 bytes, so this literal is one byte over the cap.
        QVERIFY2(QByteArray(e.what()).contains("memory:0 sent a reply item of 67108865 bytes"), e.what());
        QVERIFY2(QByteArray(e.what()).contains("64 MiB"), e.what());
    }
    // Refused before any of the literal was read.
    QCOMPARE(connection.readCalls(), 1);

    // The same size streams without limit when it is a body section and a sink is set.
    TMemoryConnection big({"* 1 FETCH (BODY[2] {" + QByteArray::number(over) + "}\r\n"});
    for (qint64 left = over; left > 0; left -= 1 << 20)
        big.feed(QByteArray(qMin<qint64>(left, 1 << 20), 'A'));
    big.feed(")\r\n");
    TRecordingBodySink counter;
    counter.keepData = false;
    TImapFramer streaming;
    streaming.setConnection(&big);
    streaming.setBodySink(&counter);
    // The cap is on held bytes, and a streamed section leaves none in the frame.
    QCOMPARE(streaming.next(), QByteArray("* 1 FETCH (BODY[2] {0}\r\n)\r\n"));
    QCOMPARE(counter.received, over);
    QCOMPARE(counter.progressCounts.last(), over);
}

void TestImapFramer::tracesLinesButNotStreamedBodies() {
    TMemoryConnection connection({bodyReply("BODY[2]")});
    TRecordingBodySink sink;
    TImapFramer framer;
    QByteArrayList traced;
    framer.setConnection(&connection);
    framer.setBodySink(&sink);
    framer.setTraceHook([&](const QByteArray& line) { traced << line; });
    framer.next();
    framer.next();
    // The trace shows the announced {44}, though the frame itself says {0}. Line ends are
    // stripped, and the body appears as a note of its size.
    QCOMPARE(traced, QByteArrayList({"* 5 FETCH (UID 9 BODY[2] {44}", "<44 bytes of BODY[2] streamed>",
                                     " FLAGS (\\Seen))", "C3 OK FETCH done"}));
}

namespace {

// The heap in use, mapped blocks included, seen at every read: what the framer holds while it
// waits for the bytes of a literal.
class TSamplingConnection : public TMemoryConnection {
public:
    using TMemoryConnection::TMemoryConnection;
    static qint64 heap() {
        // glibc serves large allocations from mapped blocks, which uordblks leaves out; without
        // hblkhd a 60 MB buffer could go unseen.
        const struct mallinfo2 info = mallinfo2();
        return qint64(info.uordblks + info.hblkhd);
    }
    QByteArray read(qint64 maxBytes) override {
        // Sampled before the data is handed over, so a buffer set aside on the announcement shows
        // up at the read that follows it.
        peak = qMax(peak, heap());
        return TMemoryConnection::read(maxBytes);
    }
    qint64 peak = 0;
};

} // namespace

// A server that announces 60 MB and then stops costs what it sent, not what it announced.
void TestImapFramer::reservesNothingForAnAnnouncedLiteral() {
    // 60000000 is under the cap of 67108864, so the size alone does not get the literal refused
    // and the framer goes on to wait for it.
    TSamplingConnection connection({"* 1 FETCH (RFC822.HEADER {60000000}\r\n", QByteArray(1000, 'a')});
    TImapFramer framer;
    framer.setConnection(&connection);
    // Taken once connection and framer exist, so their own memory does not count.
    const qint64 before = TSamplingConnection::heap();
    QVERIFY_THROWS_EXCEPTION(EConnectionError, framer.next());
    // 4 MiB leaves room for the 1000 bytes and incidental allocations, and is far below 60 MB.
    QVERIFY2(connection.peak - before < 4 * 1024 * 1024,
             qPrintable(QString::number(connection.peak - before)));
}

QTEST_GUILESS_MAIN(TestImapFramer)
#include "tst_imapframer.moc"
