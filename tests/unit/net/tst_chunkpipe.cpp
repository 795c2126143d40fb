#include <QTest>

#include "storage/net/TChunkPipe.h"
#include "storage/net/TChunkPipeDevice.h"

#include <stdexcept>
#include <thread>

class TestChunkPipe : public QObject {
    Q_OBJECT

private slots:
    // Every chunk arrives once and in order, however the two threads interleave.
    void deliversInOrderAcrossThreads_data() {
        QTest::addColumn<qsizetype>("capacity");
        QTest::newRow("one at a time") << qsizetype(1);
        QTest::newRow("a few") << qsizetype(4);
    }
    void deliversInOrderAcrossThreads() {
        QFETCH(qsizetype, capacity);
        TChunkPipe pipe(capacity);
        std::thread producer([&] {
            for (int i = 0; i < 2000; ++i)
                pipe.push(QByteArray::number(i));
            pipe.close();
        });
        QByteArrayList got;
        while (const std::optional<QByteArray> chunk = pipe.pop())
            got << *chunk;
        producer.join();
        QCOMPARE(got.size(), 2000);
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got[i], QByteArray::number(i));
    }

    // The producer's error reaches the consumer, ahead of chunks still queued.
    void passesTheProducersFailure() {
        TChunkPipe pipe(4);
        QVERIFY(pipe.push("first"));
        pipe.fail(std::make_exception_ptr(std::runtime_error("disk gone")));
        try {
            pipe.pop();
            QFAIL("no error");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("disk gone"));
        }
    }

    // A consumer that gives up releases a producer waiting on a full pipe; the join would hang
    // otherwise.
    void cancelReleasesAWaitingProducer() {
        TChunkPipe pipe(2);
        int accepted = 0;
        std::thread producer([&] {
            while (pipe.push("chunk"))
                ++accepted;
        });
        QVERIFY(pipe.pop().has_value());
        pipe.cancel();
        producer.join();
        QVERIFY(accepted >= 1);
        QVERIFY(accepted <= 3);
        QVERIFY(!pipe.push("late"));
    }

    // A producer that gives up releases a consumer waiting on an empty pipe; the join would hang
    // otherwise.
    void cancelReleasesAWaitingConsumer() {
        TChunkPipe pipe(2);
        std::optional<QByteArray> popped = QByteArray("unset");
        std::thread consumer([&] { popped = pipe.pop(); });
        pipe.cancel();
        consumer.join();
        QVERIFY(!popped.has_value());
        QVERIFY(!pipe.push("late"));
    }

    // As a device: reads of any size cross chunk borders; the end reads 0 after all chunks, a
    // failure -1 with the producer's text, perhaps before chunks still queued.
    void readsAsADevice_data() {
        QTest::addColumn<qint64>("readSize");
        QTest::addColumn<bool>("fails");
        for (const qint64 size : {1, 3, 7, 100})
            for (const bool fails : {false, true})
                QTest::addRow("reads of %lld%s", size, fails ? ", producer fails" : "") << size << fails;
    }
    void readsAsADevice() {
        QFETCH(qint64, readSize);
        QFETCH(bool, fails);
        TChunkPipe pipe(2);
        std::thread producer([&] {
            for (const QByteArray& chunk : {QByteArray("abcde"), QByteArray("f"), QByteArray("ghijklmnop")})
                pipe.push(chunk);
            if (fails)
                pipe.fail(std::make_exception_ptr(std::runtime_error("Input/output error")));
            else
                pipe.close();
        });
        TChunkPipeDevice device(pipe);
        QByteArray got;
        qint64 last = 0;
        char buffer[100];
        while ((last = device.read(buffer, readSize)) > 0)
            got.append(buffer, last);
        producer.join();
        if (fails) {
            QVERIFY(QByteArray("abcdefghijklmnop").startsWith(got));
            QCOMPARE(last, qint64(-1));
            QCOMPARE(device.errorString(), QStringLiteral("Input/output error"));
        } else {
            QCOMPARE(got, QByteArray("abcdefghijklmnop"));
            QCOMPARE(last, qint64(0));
        }
    }
};

QTEST_GUILESS_MAIN(TestChunkPipe)
#include "tst_chunkpipe.moc"
