#include <QImage>
#include <QtTest>

// The application icon as the window finds it among the resources: every size, each a real image.
class TestAppIcon : public QObject {
    Q_OBJECT

private slots:
    void everySizeIsThere_data() {
        QTest::addColumn<int>("size");
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("%d", size) << size;
    }
    void everySizeIsThere() {
        QFETCH(int, size);
        const QImage image(QStringLiteral(":/icons/stowbox-%1.png").arg(size));
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        // Transparent around the drawing, opaque in the middle of the box.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size / 2, size * 3 / 4)), 255);
    }
};

QTEST_GUILESS_MAIN(TestAppIcon)
#include "tst_appicon.moc"
