/*
 * Checks how a mail message with one encrypted attachment is written: header fields, a short text
 * part, then the file's bytes run through a cipher and wrapped as base64. Tests of whole messages
 * push a buffer through compose() and compare the collected bytes or pick fields out of them.
 * Fixed dates and boundaries make the output repeatable to the byte, and messageSize() is held
 * against the real length. The other tests cover refused arguments, sources of the wrong length,
 * closed devices, random boundaries and date texts.
 */
#include <QBuffer>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include "storage/mime/EMimeError.h"
#include "storage/mime/EncodedWords.h"
#include "storage/mime/TStoredMessageComposer.h"

namespace {

// A fixed offset keeps the output independent of the machine's time zone. Day 5, minute 3 and
// second 9 show which fields are padded with a zero.
const QDateTime kDate(QDate(2025, 3, 5), QTime(14, 3, 9), Qt::OffsetFromUTC, 3600);
const QByteArray kBoundary = "Ab3=_defghijkmnopqrstuvwxyzABCDEFG";

// Stands in for the cipher: changes every byte so a missing call shows, and records chunk lengths.
struct FakeCipher {
    QList<qsizetype> calls;
    void operator()(char* data, qsizetype length) {
        calls.append(length);
        for (qsizetype i = 0; i < length; ++i)
            data[i] = char(data[i] ^ 0x5A);
    }
    // Gives the bytes the cipher should produce, working on a copy and without recording a call;
    // 'H' (0x48) becomes 0x12.
    static QByteArray apply(QByteArray bytes) {
        for (char& c : bytes)
            c = char(c ^ 0x5A);
        return bytes;
    }
};

// Runs one message through the callback form of write() and returns what reached the sink. Pass a
// cipher to read its recorded calls afterwards; with null a throwaway one is used.
QByteArray compose(const TStoredMessageComposer& composer, const QByteArray& content,
                   FakeCipher* cipher = nullptr,
                   qsizetype chunkSize = TStoredMessageComposer::DefaultChunkSize) {
    QBuffer source;
    source.setData(content);
    source.open(QIODevice::ReadOnly);
    FakeCipher local;
    FakeCipher& used = cipher ? *cipher : local;
    QByteArray out;
    // The lambda holds the cipher by reference, so the lengths land in the caller's object even if
    // the callable itself is copied.
    composer.write(
        source, [&used](char* data, qsizetype length) { used(data, length); },
        [&out](const char* data, qsizetype length) { out.append(data, length); }, chunkSize);
    return out;
}

// Splitting at the line feed leaves the carriage return on each line except the last, which was
// cut off just before it. Length checks must allow for that byte.
QList<QByteArray> headerLines(const QByteArray& message) {
    return message.left(message.indexOf("\r\n\r\n")).split('\n');
}

// Returns the value of the first header field with exactly this name, folds undone, or an empty
// array. Part headers are out of reach, as the text is cut at the first blank line.
QByteArray unfoldedField(const QByteArray& message, const QByteArray& name) {
    // The extra 2 keeps the line end of the last field, so chopped(1) finds a carriage return
    // there too.
    QByteArray header = message.left(message.indexOf("\r\n\r\n") + 2);
    header.replace("\r\n ", " ");
    for (const QByteArray& line : header.split('\n'))
        if (line.startsWith(name + ": "))
            return line.mid(name.size() + 2).chopped(1);
    return {};
}

} // namespace

// Qt Test calls each _data slot before the test of the same name to fill its rows. Renaming one
// without the other leaves the test without its data.
class TestComposer : public QObject {
    Q_OBJECT
private slots:
    void golden();
    void emptyFile();
    void base64Lines_data();
    void base64Lines();
    void longNameFolds();
    void nonAsciiName();
    void userNameForms_data();
    void userNameForms();
    void refusedInput_data();
    void refusedInput();
    void fileChangedWhileSending_data();
    void fileChangedWhileSending();
    void deviceSink();
    void failingDevices();
    void boundaryShape();
    void date_data();
    void date();
};

// Pins the message byte by byte, so a change to any field, blank line or indent shows here. The 17
// content bytes become 24 base64 characters, the first two being 0x12 and 0x3F after the cipher.
void TestComposer::golden() {
    const TStoredMessageComposer composer("alice@example.test", "a.txt", 17, kDate, kBoundary);
    const QByteArray expected =
        "From: \"alice@example.test\" <alice@example.test>\r\n"
        "Subject: STOWBOX:a.txt:,17\r\n"
        "To: alice@example.test\r\n"
        "Content-Type: multipart/mixed; boundary=\"Ab3=_defghijkmnopqrstuvwxyzABCDEFG\"\r\n"
        "MIME-Version: 1.0\r\n"
        "Date: Wed, 5 Mar 2025 14:03:09 +0100\r\n"
        "\r\n"
        "This is a multi-part message in MIME format\r\n"
        "\r\n"
        "--Ab3=_defghijkmnopqrstuvwxyzABCDEFG\r\n"
        "Content-Type: text/plain\r\n"
        "Content-Transfer-Encoding: 7bit\r\n"
        "\r\n"
        "Uploaded by Stowbox\r\n"
        "\r\n"
        "--Ab3=_defghijkmnopqrstuvwxyzABCDEFG\r\n"
        "Content-Type: application/octet-stream;\r\n"
        "        name=\"a.txt.crp\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment;\r\n"
        "        filename=\"a.txt.crp\"\r\n"
        "\r\n"
        "Ej82NjV2egkuNS04NSJ7e1A=\r\n"
        "\r\n"
        "--Ab3=_defghijkmnopqrstuvwxyzABCDEFG--\r\n"
        "\r\n";
    const QByteArray message = compose(composer, "Hello, Stowbox!!\n");
    QCOMPARE(message, expected);
    QCOMPARE(composer.messageSize(), qint64(expected.size()));
    QCOMPARE(composer.subject(), QStringLiteral("STOWBOX:a.txt:,17"));
    QCOMPARE(composer.containerName(), QStringLiteral("a.txt.crp"));
    // Two messages for the same file differ only where the date and the boundary stand.
    const QDateTime otherDate = kDate.addSecs(3600 * 24 * 40 + 17);
    // This boundary has 33 characters against 34 in kBoundary, and the other date has a two-digit
    // day, 14 April. The messages match only after both texts are swapped back.
    const QByteArray otherBoundary = "Zz9=_otherboundaryOTHERBOUNDARY12";
    const TStoredMessageComposer again("alice@example.test", "a.txt", 17, otherDate, otherBoundary);
    QByteArray other = compose(again, "Hello, Stowbox!!\n");
    QVERIFY(other != expected);
    other.replace(TStoredMessageComposer::FormatDate(otherDate), TStoredMessageComposer::FormatDate(kDate));
    other.replace(otherBoundary, kBoundary);
    QCOMPARE(other, expected);
}

// Without content there is no base64 line at all: the blank line after the part header is followed
// directly by the line break before the closing delimiter.
void TestComposer::emptyFile() {
    const TStoredMessageComposer composer("u@x", "e.bin", 0, kDate, kBoundary);
    FakeCipher cipher;
    const QByteArray message = compose(composer, QByteArray(), &cipher);
    QVERIFY(message.endsWith("filename=\"e.bin.crp\"\r\n\r\n\r\n--" + kBoundary + "--\r\n\r\n"));
    QCOMPARE(unfoldedField(message, "Subject"), QByteArray("STOWBOX:e.bin:,0"));
    QCOMPARE(composer.messageSize(), qint64(message.size()));
    QVERIFY(cipher.calls.isEmpty());
}

// A full line holds 57 bytes, which give 76 characters, and 456 bytes fill exactly eight lines.
// The small sizes sit around those edges.
void TestComposer::base64Lines_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<qsizetype>("chunkSize");
    QTest::addColumn<QList<int>>("lineLengths");
    const qsizetype unit = TStoredMessageComposer::ChunkUnit;
    QTest::newRow("1 byte") << 1 << unit << QList<int>{4};
    QTest::newRow("56 bytes") << 56 << unit << QList<int>{76};
    QTest::newRow("57 bytes") << 57 << unit << QList<int>{76};
    QTest::newRow("58 bytes") << 58 << unit << QList<int>{76, 4};
    QTest::newRow("one chunk") << 456 << unit << QList<int>(8, 76);
    QTest::newRow("chunk and a byte") << 457 << unit << QList<int>(8, 76) + QList<int>{4};
    // 1468 bytes make 25 full lines and leave 43 bytes, which need 15 groups of four characters,
    // hence 60.
    QTest::newRow("three chunks and a rest") << 3 * 456 + 100 << unit << QList<int>(25, 76) + QList<int>{60};
    QTest::newRow("default chunk, several")
        << 200000 << TStoredMessageComposer::DefaultChunkSize << QList<int>(3508, 76) + QList<int>{60};
}

void TestComposer::base64Lines() {
    QFETCH(int, size);
    QFETCH(qsizetype, chunkSize);
    QFETCH(QList<int>, lineLengths);
    QByteArray content(size, Qt::Uninitialized);
    // The term i * 7 repeats every 256 bytes as a char; adding i / 256 makes each block of 256
    // differ from the one before.
    for (int i = 0; i < size; ++i)
        content[i] = char(i * 7 + i / 256);
    const TStoredMessageComposer composer("u@x", "f", size, kDate, kBoundary);
    FakeCipher cipher;
    const QByteArray message = compose(composer, content, &cipher, chunkSize);
    QCOMPARE(composer.messageSize(), qint64(message.size()));

    // 20 is the length of the search text, so the body starts right behind it.
    const qsizetype bodyStart = message.indexOf("filename=\"f.crp\"\r\n\r\n") + 20;
    const qsizetype bodyEnd = message.indexOf("\r\n\r\n--" + kBoundary + "--");
    // Adding 2 keeps the line end of the last base64 line, so it has a carriage return like the
    // others. The split then leaves an empty last piece, which is dropped.
    QList<QByteArray> lines = message.mid(bodyStart, bodyEnd + 2 - bodyStart).split('\n');
    lines.removeLast();
    QList<int> lengths;
    QByteArray encoded;
    for (const QByteArray& line : lines) {
        QVERIFY(line.endsWith('\r'));
        lengths.append(int(line.size() - 1));
        encoded += line.chopped(1);
    }
    QCOMPARE(lengths, lineLengths);
    QCOMPARE(QByteArray::fromBase64(encoded), FakeCipher::apply(content));

    // The cipher sees whole blocks until the last call, and the chain covers every byte once.
    qsizetype total = 0;
    for (qsizetype i = 0; i < cipher.calls.size(); ++i) {
        if (i + 1 < cipher.calls.size())
            QCOMPARE(cipher.calls[i], chunkSize);
        total += cipher.calls[i];
    }
    QCOMPARE(total, qsizetype(size));
}

void TestComposer::longNameFolds() {
    const QString name =
        QStringLiteral("a rather long file name, with commas,and spaces, written by someone verbose.txt");
    const TStoredMessageComposer composer("u@x", name, 123456, kDate, kBoundary);
    const QByteArray message = compose(composer, QByteArray(123456, 'x'));
    const QList<QByteArray> lines = headerLines(message);
    // Six fields and one continuation line: the subject line has 104 characters before folding,
    // and the others fit without a break.
    QCOMPARE(lines.size(), 7);
    // 78 characters plus the carriage return that headerLines() leaves on.
    for (const QByteArray& line : lines)
        QVERIFY2(line.size() <= 79, line.constData());
    // Commas inside the name stay where they were; only spaces and the size comma may break.
    QCOMPARE(DecodeHeaderText(unfoldedField(message, "Subject"))
                 .remove(QStringLiteral(", 123456"))
                 .remove(QStringLiteral(",123456")),
             QStringLiteral("STOWBOX:") + name + u':');
    const QByteArray parameter = "        name=\"" + name.toUtf8() + ".crp\"\r\n";
    QVERIFY2(message.contains(parameter), "the name parameter line is never folded");
    QVERIFY(message.contains("        filename=\"" + name.toUtf8() + ".crp\"\r\n"));
}

// The subject writes the underscore of the name as |, while both attachment parameters keep it and
// add .crp. Encoded words keep this message within ASCII.
void TestComposer::nonAsciiName() {
    const QString name = QStringLiteral("Grüße aus Köln_€.txt");
    const TStoredMessageComposer composer("u@x", name, 3, kDate, kBoundary);
    const QByteArray message = compose(composer, "abc");
    for (char c : message)
        QVERIFY(uchar(c) < 128);
    const QByteArray subject = unfoldedField(message, "Subject");
    QVERIFY(subject.contains("=?UTF-8?Q?"));
    QCOMPARE(DecodeHeaderText(subject), QStringLiteral("STOWBOX:Grüße aus Köln|€.txt:,3"));
    for (const QByteArray& prefix : {QByteArray("        name=\""), QByteArray("        filename=\"")}) {
        const qsizetype at = message.indexOf(prefix);
        QVERIFY(at > 0);
        const QByteArray value =
            message.mid(at + prefix.size(), message.indexOf('"', at + prefix.size()) - at - prefix.size());
        QVERIFY(value.startsWith("=?UTF-8?Q?"));
        QCOMPARE(DecodeHeaderText(value), name + QStringLiteral(".crp"));
    }
}

// The display name is quoted with backslash escapes or becomes an encoded word, where even @ and
// the dot are encoded. The address and the To field carry the name's UTF-8 bytes unescaped.
void TestComposer::userNameForms_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("plain") << "bob@example.test" << QByteArray("\"bob@example.test\" <bob@example.test>")
                           << QByteArray("bob@example.test");
    QTest::newRow("quote and backslash")
        << "a\"b\\c" << QByteArray("\"a\\\"b\\\\c\" <a\"b\\c>") << QByteArray("a\"b\\c");
    QTest::newRow("non-ascii") << "jörg@example.test"
                               << QByteArray(
                                      "=?UTF-8?Q?j=C3=B6rg=40example=2Etest?= <j\xC3\xB6rg@example.test>")
                               << QByteArray("j\xC3\xB6rg@example.test");
}

void TestComposer::userNameForms() {
    QFETCH(QString, user);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    const QByteArray message = compose(TStoredMessageComposer(user, "a", 1, kDate, kBoundary), "x");
    QCOMPARE(unfoldedField(message, "From"), from);
    QCOMPARE(unfoldedField(message, "To"), to);
}

void TestComposer::refusedInput_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("boundary");
    // The user name goes into From and To, where a line break would start a header field of its
    // own.
    QTest::newRow("line break in user name") << "a@x\r\nBcc: victim@y" << qint64(1) << kBoundary;
    QTest::newRow("tab in user name") << "a\t@x" << qint64(1) << kBoundary;
    QTest::newRow("negative size") << "a@x" << qint64(-1) << kBoundary;
    QTest::newRow("empty boundary") << "a@x" << qint64(1) << QByteArray();
    QTest::newRow("boundary with a quote") << "a@x" << qint64(1) << QByteArray("ab\"cd");
    QTest::newRow("boundary with a line break") << "a@x" << qint64(1) << QByteArray("ab\r\ncd");
    // One more than the 70 characters MIME allows for a boundary.
    QTest::newRow("boundary too long") << "a@x" << qint64(1) << QByteArray(71, 'a');
}

void TestComposer::refusedInput() {
    QFETCH(QString, user);
    QFETCH(qint64, size);
    QFETCH(QByteArray, boundary);
    QVERIFY_THROWS_EXCEPTION(EMimeError, TStoredMessageComposer(user, "a", size, kDate, boundary));
}

// With chunks of 456, 1000 bytes are two full chunks and 88 more; 913 bytes end one byte into the
// third chunk.
void TestComposer::fileChangedWhileSending_data() {
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("actual");
    QTest::newRow("shorter") << 1000 << 999;
    QTest::newRow("shorter in the last chunk") << 1000 << 913;
    QTest::newRow("longer") << 1000 << 1001;
    // The announced size ends on a chunk edge, so the surplus shows only if the source is checked
    // again after that chunk.
    QTest::newRow("longer by a chunk") << 456 << 912;
}

void TestComposer::fileChangedWhileSending() {
    QFETCH(int, announced);
    QFETCH(int, actual);
    const TStoredMessageComposer composer("u@x", "f", announced, kDate, kBoundary);
    QByteArray out;
    QVERIFY_THROWS_EXCEPTION(EMimeError, out = compose(composer, QByteArray(actual, 'x'), nullptr, 456));
    QVERIFY(!out.endsWith("--\r\n\r\n"));
}

// Writing to a QIODevice must give the same bytes as the callback form behind compose().
void TestComposer::deviceSink() {
    const TStoredMessageComposer composer("u@x", "f.bin", 1000, kDate, kBoundary);
    const QByteArray content(1000, 'q');
    QBuffer source;
    source.setData(content);
    source.open(QIODevice::ReadOnly);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    composer.write(source, FakeCipher(), sink);
    QCOMPARE(sink.data(), compose(composer, content));
}

// Each half closes one end only. The warnings must be announced before the call, and an announced
// message that never comes fails the test, so they also prove that the device was tried.
void TestComposer::failingDevices() {
    const TStoredMessageComposer composer("u@x", "f.bin", 10, kDate, kBoundary);
    QBuffer readable;
    readable.setData(QByteArray(10, 'x'));
    readable.open(QIODevice::ReadOnly);
    QBuffer closed;
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): device not open");
    QVERIFY_THROWS_EXCEPTION(EMimeError, composer.write(readable, FakeCipher(), closed));
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::read (QBuffer): device not open");
    QVERIFY_THROWS_EXCEPTION(EMimeError, composer.write(closed, FakeCipher(), sink));
}

// Checks the shape of every draw, then the spread over all of them: no boundary twice, and each
// place of the pair and each allowed character seen at least once.
void TestComposer::boundaryShape() {
    // 61 characters, with the digit 0 left out.
    const QByteArray alphabet = "123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QSet<QByteArray> seen;
    QSet<qsizetype> places;
    QSet<char> used;
    for (int draw = 0; draw < 5000; ++draw) {
        const QByteArray boundary = TStoredMessageComposer::NewBoundary();
        QCOMPARE(boundary.size(), 34);
        // Base64 has no underscore, so no base64 line of the attachment can contain this pair and
        // pass for a boundary.
        QCOMPARE(boundary.count("=_"), 1);
        const qsizetype at = boundary.indexOf("=_");
        // One character at least stands before the pair, which leaves 32 places; at 32 the pair
        // comes last.
        QVERIFY(at >= 1 && at <= 32);
        places.insert(at);
        for (qsizetype i = 0; i < boundary.size(); ++i) {
            if (i == at || i == at + 1)
                continue;
            QVERIFY2(alphabet.contains(boundary[i]), boundary.constData());
            used.insert(boundary[i]);
        }
        seen.insert(boundary);
        TStoredMessageComposer("u@x", "f", 0, kDate, boundary); // accepted as it is
    }
    QCOMPARE(seen.size(), 5000);
    QCOMPARE(places.size(), 32);
    QCOMPARE(used.size(), alphabet.size());
}

// The names are English whatever the locale, the day is not padded, and the offset is a sign with
// hours and minutes: -12600 seconds become -0330.
void TestComposer::date_data() {
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("positive offset") << kDate << QByteArray("Wed, 5 Mar 2025 14:03:09 +0100");
    QTest::newRow("utc") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC)
                         << QByteArray("Tue, 31 Dec 2024 23:59:59 +0000");
    QTest::newRow("negative with minutes")
        << QDateTime(QDate(2023, 7, 1), QTime(0, 0, 0), Qt::OffsetFromUTC, -(3 * 3600 + 30 * 60))
        << QByteArray("Sat, 1 Jul 2023 00:00:00 -0330");
    QTest::newRow("large positive") << QDateTime(QDate(2026, 2, 9), QTime(8, 5, 1), Qt::OffsetFromUTC,
                                                 13 * 3600 + 45 * 60)
                                    << QByteArray("Mon, 9 Feb 2026 08:05:01 +1345");
}

void TestComposer::date() {
    QFETCH(QDateTime, date);
    QFETCH(QByteArray, text);
    QCOMPARE(TStoredMessageComposer::FormatDate(date), text);
}

// The moc output must be included after the class, because Q_OBJECT is used in a .cpp file here.
QTEST_APPLESS_MAIN(TestComposer)
#include "tst_composer.moc"
