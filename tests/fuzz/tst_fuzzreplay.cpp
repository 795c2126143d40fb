// Every committed fuzz input, replayed through its target: seeds and the inputs that once found
// a fault. A crash or sanitizer report here is a regression; a clean run passes.
#include "FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestFuzzReplay : public QObject {
    Q_OBJECT

private slots:
    void replaysEveryInput_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("path");
        int found = 0;
        for (int t = 0; t < int(std::size(FuzzTargets)); ++t) {
            const QString name = QString::fromLatin1(FuzzTargets[t].Name);
            for (const QString& root :
                 {QStringLiteral(STOWBOX_FUZZ_CORPUS), QStringLiteral(STOWBOX_FUZZ_REGRESSIONS)}) {
                const QDir dir(root + u'/' + name);
                for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
                    QTest::addRow("%s/%s/%s", qPrintable(QDir(root).dirName()), qPrintable(name),
                                  qPrintable(file))
                        << t << dir.filePath(file);
                    ++found;
                }
            }
        }
        if (found == 0)
            QTest::newRow("no inputs") << -1 << QString();
    }

    void replaysEveryInput() {
        QFETCH(int, target);
        QFETCH(QString, path);
        QVERIFY2(target >= 0, "no fuzz inputs were found");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        QCOMPARE(FuzzTargets[target].Run(reinterpret_cast<const uint8_t*>(input.constData()),
                                         size_t(input.size())),
                 0);
    }

    // Every target has seeds of its own.
    void everyTargetHasACorpus() {
        for (const TFuzzTargetEntry& entry : FuzzTargets) {
            const QDir dir(QStringLiteral(STOWBOX_FUZZ_CORPUS) + u'/' + QLatin1String(entry.Name));
            QVERIFY2(!dir.entryList(QDir::Files).isEmpty(), entry.Name);
        }
    }
};

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
