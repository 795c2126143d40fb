#include "storage/mime/Base64Lanes.h"
#include "storage/mime/TBase64StreamDecoder.h"

#include <QRandomGenerator>
#include <QTest>

#include <optional>

// The stream decoder's vector lanes against its group-by-group path, on text cut anywhere.
class TestBase64Decoder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void lanesMatchGroupByGroup_data();
    void lanesMatchGroupByGroup();
    void lanesFindDamageInsideBlocks_data();
    void lanesFindDamageInsideBlocks();
};

namespace {

QByteArray RandomBytes(QRandomGenerator& rng, qsizetype size) {
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(rng.bounded(256));
    return bytes;
}

// The decoded text, fed in pieces of random lengths; nothing for damage.
std::optional<QByteArray> Decoded(const QByteArray& text, bool lanes, QRandomGenerator& rng) {
    TBase64StreamDecoder decoder;
    decoder.useLanes(lanes);
    QByteArray out(TBase64StreamDecoder::MostBytes(text.size()) + 2, '\0');
    qsizetype written = 0;
    for (qsizetype pos = 0; pos < text.size();) {
        const qsizetype n = std::min<qsizetype>(text.size() - pos, 1 + rng.bounded(300));
        const qsizetype got = decoder.decode(QByteArrayView(text).sliced(pos, n), out.data() + written);
        if (got < 0)
            return std::nullopt;
        written += got;
        pos += n;
    }
    const qsizetype last = decoder.finish(out.data() + written);
    if (last < 0)
        return std::nullopt;
    return out.left(written + last);
}

// The base64 form in lines of `width` characters, each followed by `lineEnd`.
QByteArray InLines(const QByteArray& plain, int width, const QByteArray& lineEnd) {
    const QByteArray text = plain.toBase64();
    if (width == 0)
        return text;
    QByteArray lines;
    for (qsizetype pos = 0; pos < text.size(); pos += width)
        lines += text.mid(pos, width) + lineEnd;
    return lines;
}

} // namespace

void TestBase64Decoder::init() {
    if (!CpuRunsBase64Lanes())
        QSKIP("this processor lacks the vector instructions of the lanes");
}

void TestBase64Decoder::lanesMatchGroupByGroup_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("lines of 76, CRLF") << 76 << QByteArray("\r\n");
    QTest::newRow("lines of 64, CRLF") << 64 << QByteArray("\r\n");
    QTest::newRow("lines of 128, LF") << 128 << QByteArray("\n");
    QTest::newRow("lines of 72, CR CR LF") << 72 << QByteArray("\r\r\n");
    QTest::newRow("one line") << 0 << QByteArray();
}

void TestBase64Decoder::lanesMatchGroupByGroup() {
    // Every length up to several blocks and lines: each padding, each place a line end or a cut
    // falls in or between blocks.
    QFETCH(int, width);
    QFETCH(QByteArray, lineEnd);
    QRandomGenerator rng(quint32(width) + 7);
    for (int size = 0; size <= 700; ++size) {
        const QByteArray plain = RandomBytes(rng, size);
        const QByteArray text = InLines(plain, width, lineEnd);
        const auto viaLanes = Decoded(text, true, rng), viaGroups = Decoded(text, false, rng);
        QVERIFY2(viaGroups == plain, qPrintable(QStringLiteral("group by group, %1 bytes").arg(size)));
        QVERIFY2(viaLanes == plain, qPrintable(QStringLiteral("lanes, %1 bytes").arg(size)));
    }
}

void TestBase64Decoder::lanesFindDamageInsideBlocks_data() {
    QTest::addColumn<char>("foreign");
    QTest::newRow("asterisk") << '*';
    QTest::newRow("space") << ' ';
    QTest::newRow("NUL") << '\0';
    QTest::newRow("byte 0xC1 (A with the top bit)") << char(0xC1);
    QTest::newRow("byte 0xFF") << char(0xFF);
    QTest::newRow("padding") << '=';
}

void TestBase64Decoder::lanesFindDamageInsideBlocks() {
    // One foreign character anywhere in three blocks' worth of text: the lanes refuse the block
    // and the group-by-group path finds the damage, so both ways give the same verdict.
    QFETCH(char, foreign);
    QRandomGenerator rng{quint32(quint8(foreign))};
    const QByteArray text = RandomBytes(rng, 3 * 48 + 30).toBase64();
    for (qsizetype pos = 0; pos < text.size(); ++pos) {
        QByteArray damaged = text;
        damaged[pos] = foreign;
        const auto viaLanes = Decoded(damaged, true, rng), viaGroups = Decoded(damaged, false, rng);
        const QString where = QStringLiteral("at %1").arg(pos);
        QVERIFY2(viaLanes == viaGroups, qPrintable(where));
        // Padding in the last group ends the text early instead.
        if (foreign != '=' || pos < text.size() - 4)
            QVERIFY2(!viaLanes, qPrintable(where));
    }
}

QTEST_APPLESS_MAIN(TestBase64Decoder)
#include "tst_base64decoder.moc"
