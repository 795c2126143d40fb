#include <QTest>

#include "TChunkPipe.h"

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
};

QTEST_GUILESS_MAIN(TestChunkPipe)
#include "tst_chunkpipe.moc"
