#include "storage/mime/VisibleText.h"

#include <QtTest>

// Server text and stored names as a terminal or dialog shows them.
class TestVisibleText : public QObject {
    Q_OBJECT

private slots:
    void showsControlsAndKeepsText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain ASCII") << "report 2024.pdf"
                                     << "report 2024.pdf";
        QTest::newRow("non-ASCII letters and emoji")
            << QString::fromUtf8("\xc3\x9c"
                                 "bersicht \xf0\x9f\x98\x80 \xe6\x97\xa5\xe6\x9c\xac")
            << QString::fromUtf8("\xc3\x9c"
                                 "bersicht \xf0\x9f\x98\x80 \xe6\x97\xa5\xe6\x9c\xac");
        QTest::newRow("terminal title and clear screen")
            << QStringLiteral("\x1b]0;x\x07\x1b[2J") << QStringLiteral("\\u001b]0;x\\u0007\\u001b[2J");
        QTest::newRow("CR LF TAB NUL")
            << QString::fromLatin1("a\r\nb\tc\0d", 8) << QStringLiteral("a\\u000d\\u000ab\\u0009c\\u0000d");
        QTest::newRow("DEL and C1") << QString(QStringLiteral("a\x7f") + QChar(0x85) + QChar(0x9b) + u'b')
                                    << QStringLiteral("a\\u007f\\u0085\\u009bb");
        QTest::newRow("bidi embeddings and overrides")
            << QString(QChar(0x202a) + QStringLiteral("x") + QChar(0x202e) + QStringLiteral("fdp.exe"))
            << QStringLiteral("\\u202ax\\u202efdp.exe");
        QTest::newRow("isolates") << QString(QChar(0x2066)) + QChar(0x2067) + QChar(0x2068) + QChar(0x2069)
                                  << QStringLiteral("\\u2066\\u2067\\u2068\\u2069");
        QTest::newRow("neighbours stay")
            << QString(QChar(0x2029)) + QChar(0x202f) + QChar(0x206a) + QChar(0xa0)
            << QString(QChar(0x2029)) + QChar(0x202f) + QChar(0x206a) + QChar(0xa0);
    }

    void showsControlsAndKeepsText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(VisibleText(text), shown);
        QCOMPARE(VisibleText(VisibleText(text)), shown);
    }
};

QTEST_GUILESS_MAIN(TestVisibleText)
#include "tst_visibletext.moc"
