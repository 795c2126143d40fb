#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "crypto/TBlowfish.h"
#include "crypto/TSha1.h"
#include "storage/EStorageError.h"
#include "storage/TDownloadSink.h"

namespace {

const QByteArray kPassphrase = "sink test passphrase";

QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

QByteArray Encrypted(QByteArray plain) {
    TBlowfish cipher;
    cipher.InitFromPassphrase<TSha1>(kPassphrase);
    cipher.EncryptCbc(plain.constData(), plain.data(), plain.size());
    return plain;
}

// The body section as a server sends it: base64 in lines of 76 characters, each ending in CRLF.
QByteArray Section(const QByteArray& container) {
    const QByteArray text = container.toBase64();
    QByteArray section;
    for (qsizetype at = 0; at < text.size(); at += 76)
        section += text.mid(at, 76) + "\r\n";
    return section;
}

// Feeds the section in chunks of the given size, finishes and commits; returns the file written.
QByteArray Receive(const QString& path, const QByteArray& section, qsizetype chunk,
                   qint64* plainBytes = nullptr) {
    TDownloadSink sink(path, {kPassphrase});
    sink.begin({1, "2", section.size()});
    for (qsizetype at = 0; at < section.size(); at += chunk)
        sink.write(QByteArrayView(section).sliced(at, std::min(chunk, section.size() - at)));
    sink.end(true);
    sink.Finish();
    if (plainBytes)
        *plainBytes = sink.PlainBytes();
    sink.Commit();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestDownloadSink : public QObject {
    Q_OBJECT

private slots:
    // Chunks split lines, CR LF pairs, base64 groups and cipher blocks anywhere; the large sizes
    // fill many of the chunks handed to the writing thread, and the last of them only in part.
    void roundTrip_data() {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("chunk");
        for (const qsizetype size : {0, 1, 2, 7, 8, 9, 57, 58, 1000, 70001})
            for (const qsizetype chunk : {1, 3, 76, 77, 78, 79, 4096, 1 << 20})
                QTest::addRow("%lld bytes in chunks of %lld", qint64(size), qint64(chunk)) << size << chunk;
        for (const qsizetype size : {262144, 262151, 5 * 1048576 + 3})
            for (const qsizetype chunk : {77, 65536, 65537, 1 << 20})
                QTest::addRow("%lld bytes in chunks of %lld", qint64(size), qint64(chunk)) << size << chunk;
    }
    void roundTrip() {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, chunk);
        QTemporaryDir dir;
        const QByteArray plain = Pattern(size);
        qint64 plainBytes = -1;
        QCOMPARE(Receive(dir.filePath("out"), Section(Encrypted(plain)), chunk, &plainBytes), plain);
        QCOMPARE(plainBytes, qint64(size));
    }

    // A section cut short anywhere (inside a line, between CR and LF, inside a group) gives what
    // its whole groups hold, never more; the caller's length check then refuses the file.
    void truncatedText_data() {
        QTest::addColumn<qsizetype>("cut");
        const QByteArray section = Section(Encrypted(Pattern(1000)));
        for (const qsizetype cut : {qsizetype(1), qsizetype(40), qsizetype(76), qsizetype(77), qsizetype(78),
                                    qsizetype(79), qsizetype(81), section.size() - 4})
            QTest::addRow("cut after %lld", qint64(cut)) << cut;
    }
    void truncatedText() {
        QFETCH(qsizetype, cut);
        const QByteArray plain = Pattern(1000);
        const QByteArray section = Section(Encrypted(plain)).left(cut);
        const qsizetype characters = section.size() - section.count('\r') - section.count('\n');
        const qint64 decodable = characters / 4 * 3 + (characters % 4 > 1 ? characters % 4 - 1 : 0);
        QTemporaryDir dir;
        for (const qsizetype chunk : {1, 77, 4096}) {
            qint64 plainBytes = -1;
            const QByteArray got = Receive(dir.filePath("out"), section, chunk, &plainBytes);
            QCOMPARE(plainBytes, decodable);
            QCOMPARE(got.size(), decodable);
            QCOMPARE(got.left(decodable / 8 * 8), plain.left(decodable / 8 * 8));
        }
    }

    // Line ends are not always CR LF pairs after 76 characters; padding may be left out.
    void lenientLayout_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("size");
        const QByteArray container = Encrypted(Pattern(31));
        const QByteArray text = container.toBase64(); // 44 characters, the last two "="
        QTest::newRow("one line") << text << qint64(31);
        QTest::newRow("bare LF and CR")
            << text.left(10) + "\n" + text.mid(10, 10) + "\r" + text.mid(20) << qint64(31);
        QTest::newRow("blank lines") << "\r\n" + text.left(12) + "\r\n\r\n" + text.mid(12) + "\r\n"
                                     << qint64(31);
        QTest::newRow("no padding, two missing") << text.chopped(2) << qint64(31);
        QTest::newRow("no padding, one missing")
            << Encrypted(Pattern(32)).toBase64().chopped(1) << qint64(32);
    }
    void lenientLayout() {
        QFETCH(QByteArray, text);
        QFETCH(qint64, size);
        QTemporaryDir dir;
        for (const qsizetype chunk : {1, 5, 1000}) {
            qint64 plainBytes = -1;
            const QByteArray got = Receive(dir.filePath("out"), text, chunk, &plainBytes);
            QCOMPARE(plainBytes, size);
            QCOMPARE(got, Pattern(size));
        }
    }

    // Damage is reported, whichever chunk it falls in, and the destination keeps its content.
    void damagedText_data() {
        QTest::addColumn<QByteArray>("text");
        const QByteArray text = Encrypted(Pattern(30)).toBase64(); // 40 characters, no padding
        QTest::newRow("foreign character") << text.left(17) + "*" + text.mid(18);
        QTest::newRow("blank inside") << text.left(16) + " " + text.mid(16);
        QTest::newRow("blank at the end") << text + "    ";
        QTest::newRow("padding inside") << text.left(18) + "==" + text.mid(20);
        QTest::newRow("text after the padding") << QByteArray("QQ==") + text;
        QTest::newRow("three padding characters") << text.left(37) + "===";
        QTest::newRow("padding, then a character") << text.left(38) + "=A";
        QTest::newRow("short group with padding") << text + "QQ=";
        QTest::newRow("end marker") << text.left(36) + "QUJ-";
    }
    void damagedText() {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("out");
        for (const qsizetype chunk : {1, 7, 1000}) {
            {
                QFile old(path);
                QVERIFY(old.open(QIODevice::WriteOnly));
                old.write("old content");
            }
            QVERIFY_THROWS_EXCEPTION(EStorageError, Receive(path, text, chunk));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("old content"));
        }
    }

    // The parts of one file: the second is received while the first may still be written, yet
    // lands after it; a first part abandoned midway (its download failed) lets the second end
    // instead of waiting for ever.
    void partsWriteInTurn_data() {
        QTest::addColumn<bool>("firstAbandoned");
        QTest::newRow("both whole") << false;
        QTest::newRow("first abandoned") << true;
    }
    void partsWriteInTurn() {
        QFETCH(bool, firstAbandoned);
        QTemporaryDir dir;
        QFile target(dir.filePath("whole"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        // Large enough that the first part is still being written when the second arrives; the
        // second's bytes differ from the first's start.
        const QByteArray first = Pattern(6 * 1048576 + 5), second = Pattern(70001).toBase64().left(70001);
        const auto feed = [](TDownloadSink& sink, const QByteArray& section, qsizetype upTo) {
            sink.begin({1, "2", section.size()});
            for (qsizetype at = 0; at < upTo; at += 65536)
                sink.write(QByteArrayView(section).sliced(at, std::min<qsizetype>(65536, upTo - at)));
        };
        const QByteArray firstSection = Section(Encrypted(first));
        auto one = std::make_unique<TDownloadSink>(target, target.fileName(), TContainerReading{kPassphrase});
        feed(*one, firstSection, firstAbandoned ? firstSection.size() / 2 : firstSection.size());
        if (!firstAbandoned) {
            one->end(true);
            one->Close();
        }
        TDownloadSink two(target, target.fileName(), {kPassphrase});
        two.WriteAfter(*one);
        const QByteArray secondSection = Section(Encrypted(second));
        feed(two, secondSection, secondSection.size());
        two.end(true);
        two.Close();
        if (firstAbandoned)
            one.reset();
        else
            one->Finish();
        two.Finish();
        QCOMPARE(two.PlainBytes(), second.size());
        if (firstAbandoned)
            return;
        target.close();
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), first + second);
    }

    // With no size in the listing, the part's encoded size from BODYSTRUCTURE bounds what the
    // server may announce, not the largest file a container can hold.
    void announcedDataBoundedByTheListedPart_data() {
        QTest::addColumn<qint64>("octets");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<bool>("taken");
        // clang-format off
        QTest::newRow("as listed")          << qint64(1000) << qint64(1000) << true;
        QTest::newRow("less")               << qint64(1000) << qint64(10) << true;
        QTest::newRow("a byte more")        << qint64(1000) << qint64(1001) << false;
        QTest::newRow("a gigabyte more")    << qint64(1000) << (qint64(1) << 30) << false;
        QTest::newRow("no octets: a lot")   << qint64(-1) << qint64(3000000000) << true;
        // clang-format on
    }

    void announcedDataBoundedByTheListedPart() {
        QFETCH(qint64, octets);
        QFETCH(qint64, announced);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        TDownloadSink sink(dir.filePath("out"), {kPassphrase});
        sink.SetListedOctets(octets);
        if (taken) {
            sink.begin({1, "2", announced});
            QVERIFY(sink.Started());
            return;
        }
        try {
            sink.begin({1, "2", announced});
            QFAIL("more data than the part was listed with was taken");
        } catch (const EStorageError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(u"1000 encoded bytes"), error.what());
        }
        QVERIFY(!sink.Started());
    }

    // A full disk names what the whole file still needs, the later chunks of a set included.
    void fullDiskNamesWhatTheFileNeeds() {
        QFile full(QStringLiteral("/dev/full"));
        if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            QSKIP("no /dev/full");
        const QByteArray plain = Pattern(300000);
        const QByteArray section = Section(Encrypted(plain));
        TDownloadSink sink(full, QStringLiteral("whole.bin"), {kPassphrase});
        sink.SetListedSize(plain.size());
        sink.SetBytesAfter(700000);
        try {
            sink.begin({1, "2", section.size()});
            for (qsizetype at = 0; at < section.size(); at += 65536)
                sink.write(
                    QByteArrayView(section).sliced(at, std::min<qsizetype>(65536, section.size() - at)));
            sink.end(true);
            sink.Finish();
            QFAIL("a write to a full disk succeeded");
        } catch (const EStorageError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(u"1000000 more bytes are needed"),
                     error.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestDownloadSink)
#include "tst_downloadsink.moc"
