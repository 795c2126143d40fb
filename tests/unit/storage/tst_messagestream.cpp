// A stored file's message as an upload writes it, the file encrypted on a producer thread while
// the caller's thread encodes and sends: the bytes are those of encrypting on one thread, and a
// failure on either side ends both threads.
#include "TestFiles.h"
#include "crypto/TBlowfish.h"
#include "crypto/TFormat2Reader.h"
#include "crypto/TSha1.h"
#include "storage/TFileMessages.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray TestBoundary() {
    return QByteArrayLiteral("StreamTest=_0123456789abcdefghijklmn");
}

TStorageOptions Options(int format) {
    TStorageOptions options;
    options.ContainerFormat = format;
    options.ContainerSalt = QByteArray(16, '\x33');
    options.KeyDerivation = {1, 8 * 1024}; // quick; the bytes do not depend on it
    return options;
}

// The message's one base64 part, decoded.
QByteArray Attachment(const QByteArray& message) {
    const qsizetype name = message.indexOf(".crp\"");
    const qsizetype start = message.indexOf("\r\n\r\n", name) + 4;
    const qsizetype end = message.indexOf("\r\n--" + TestBoundary(), start);
    return QByteArray::fromBase64(message.mid(start, end - start));
}

// Takes limit bytes, then fails as a connection that went away.
class TFailingSink : public QIODevice {
public:
    explicit TFailingSink(qint64 limit) : FLimit(limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override {
        if (FWritten + size > FLimit)
            return -1;
        FWritten += size;
        return size;
    }

private:
    qint64 FLimit;
    qint64 FWritten = 0;
};

} // namespace

class TestMessageStream : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;

    QString Write(const QByteArray& data) {
        const QString path = FDir.filePath(QStringLiteral("file.bin"));
        WriteAll(path, data);
        return path;
    }

private slots:
    // Sizes around the cipher block, the producer's chunk (64 KiB) and its queue (4 chunks).
    void sizes_data() {
        QTest::addColumn<qsizetype>("size");
        // clang-format off
        QTest::newRow("empty") << qsizetype(0);
        QTest::newRow("one byte") << qsizetype(1);
        QTest::newRow("one block") << qsizetype(8);
        QTest::newRow("a block and one") << qsizetype(9);
        QTest::newRow("one chunk") << qsizetype(64 * 1024);
        QTest::newRow("past the queue") << qsizetype(64 * 1024 * 7 + 5);
        // clang-format on
    }

    void formatOneIsTheBytesOfOneThread_data() { sizes_data(); }
    void formatOneIsTheBytesOfOneThread() {
        QFETCH(qsizetype, size);
        const QByteArray data = TestBytes(size, 11);
        QFile file(Write(data));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const TStorageOptions options = Options(1);
        TFileMessages messages(file, QStringLiteral("x.bin"), QStringLiteral("alice"), options, 0,
                               TestBoundary);
        const TStoredMessageComposer composer = messages.Compose(1);
        QBuffer threaded;
        threaded.open(QIODevice::WriteOnly);
        messages.Write(composer, 1, threaded);

        QBuffer plain, single;
        plain.setData(data);
        plain.open(QIODevice::ReadOnly);
        single.open(QIODevice::WriteOnly);
        TBlowfish cipher;
        cipher.InitFromPassphrase<TSha1>(options.ContainerPassphrase);
        composer.write(
            plain, [&cipher](char* bytes, qsizetype length) { cipher.EncryptCbc(bytes, bytes, length); },
            single);
        QCOMPARE(threaded.data().size(), composer.messageSize());
        QVERIFY(threaded.data() == single.data());
    }

    // Format 2 draws a new stream header each time, so its message is checked by reading it back.
    void formatTwoDecryptsToTheFile_data() { sizes_data(); }
    void formatTwoDecryptsToTheFile() {
        QFETCH(qsizetype, size);
        const QByteArray data = TestBytes(size, 12);
        QFile file(Write(data));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const TStorageOptions options = Options(2);
        TFileMessages messages(file, QStringLiteral("x.bin"), QStringLiteral("alice"), options, 0,
                               TestBoundary);
        const TStoredMessageComposer composer = messages.Compose(1);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        messages.Write(composer, 1, sink);
        QCOMPARE(sink.data().size(), composer.messageSize());

        QByteArray read;
        TContainerBinding binding;
        binding.Name = QStringLiteral("x.bin");
        TFormat2Reader reader(options.ContainerPassphrase, binding,
                              [&read](const char* bytes, qsizetype length) { read.append(bytes, length); });
        const QByteArray container = Attachment(sink.data());
        QCOMPARE(container.size(), composer.containerSize());
        reader.Feed(container.constData(), container.size());
        reader.Finish();
        QVERIFY(read == data);
    }

    // The sending side fails (the connection went away, or a cancel dropped it) while the
    // producer is blocked on a full queue; or the producer fails (the file became shorter) while
    // the sending side waits for it. Either way the error comes out and both threads have ended.
    void failureOnEitherSideEndsBoth_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("sinkFails");
        // clang-format off
        QTest::newRow("format 1, sending fails") << 1 << true;
        QTest::newRow("format 2, sending fails") << 2 << true;
        QTest::newRow("format 1, file shrank") << 1 << false;
        QTest::newRow("format 2, file shrank") << 2 << false;
        // clang-format on
    }
    void failureOnEitherSideEndsBoth() {
        QFETCH(int, format);
        QFETCH(bool, sinkFails);
        const QByteArray data = TestBytes(64 * 1024 * 40, 13);
        const QString path = Write(data);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const TStorageOptions options = Options(format);
        TFileMessages messages(file, QStringLiteral("x.bin"), QStringLiteral("alice"), options, 0,
                               TestBoundary);
        const TStoredMessageComposer composer = messages.Compose(1);
        if (!sinkFails)
            QVERIFY(QFile::resize(path, data.size() / 2));
        TFailingSink sink(sinkFails ? 100 * 1024 : composer.messageSize());
        QVERIFY_THROWS_EXCEPTION(std::exception, messages.Write(composer, 1, sink));
    }
};

QTEST_GUILESS_MAIN(TestMessageStream)
#include "tst_messagestream.moc"
