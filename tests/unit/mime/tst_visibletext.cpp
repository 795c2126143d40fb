/*
 * Checks that control characters and invisible direction marks come out as a visible backslash, u
 * and four lower-case hex digits, while ordinary text in any of the tested scripts stays as it is.
 * One table drives both VisibleText and VisibleControls, and a last test compares two names that
 * must not look alike.
 */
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
        // The literal is split after \x9c because a hex escape takes in every hex digit that
        // follows, and the b and e of the word would count as such.
        QTest::newRow("non-ASCII letters and emoji")
            << QString::fromUtf8("\xc3\x9c"
                                 "bersicht \xf0\x9f\x98\x80 \xe6\x97\xa5\xe6\x9c\xac")
            << QString::fromUtf8("\xc3\x9c"
                                 "bersicht \xf0\x9f\x98\x80 \xe6\x97\xa5\xe6\x9c\xac");
        QTest::newRow("terminal title and clear screen")
            << QStringLiteral("\x1b]0;x\x07\x1b[2J") << QStringLiteral("\\u001b]0;x\\u0007\\u001b[2J");
        // The length of 8 keeps the NUL and the d behind it in the input.
        QTest::newRow("CR LF TAB NUL")
            << QString::fromLatin1("a\r\nb\tc\0d", 8) << QStringLiteral("a\\u000d\\u000ab\\u0009c\\u0000d");
        QTest::newRow("DEL and C1") << QString(QStringLiteral("a\x7f") + QChar(0x85) + QChar(0x9b) + u'b')
                                    << QStringLiteral("a\\u007f\\u0085\\u009bb");
        QTest::newRow("bidi embeddings and overrides")
            << QString(QChar(0x202a) + QStringLiteral("x") + QChar(0x202e) + QStringLiteral("fdp.exe"))
            << QStringLiteral("\\u202ax\\u202efdp.exe");
        QTest::newRow("isolates") << QString(QChar(0x2066)) + QChar(0x2067) + QChar(0x2068) + QChar(0x2069)
                                  << QStringLiteral("\\u2066\\u2067\\u2068\\u2069");
        QTest::newRow("marks and separators")
            << QString(QChar(0x200e)) + QChar(0x200f) + QChar(0x061c) + QChar(0x2028) + QChar(0x2029)
            << QStringLiteral("\\u200e\\u200f\\u061c\\u2028\\u2029");
        // These code points lie just outside the escaped ranges: 0x2027 comes right before 0x2028,
        // 0x202f right after 0x202e, and 0x206a right after 0x2069.
        QTest::newRow("neighbours stay")
            << QString(QChar(0x200d)) + QChar(0x202f) + QChar(0x206a) + QChar(0xa0) + QChar(0x2027)
            << QString(QChar(0x200d)) + QChar(0x202f) + QChar(0x206a) + QChar(0xa0) + QChar(0x2027);
        // A name that holds the text of an escape does not look like one that holds the control.
        QTest::newRow("an escape's text") << QStringLiteral("a\\u202Eb") << QStringLiteral("a\\u005cu202Eb");
        QTest::newRow("other backslashes stay")
            << QStringLiteral("C:\\new\\u20.txt\\") << QStringLiteral("C:\\new\\u20.txt\\");
    }

    void showsControlsAndKeepsText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(VisibleText(text), shown);
        // What VisibleText showed keeps its look through the error lines' pass.
        QCOMPARE(VisibleControls(shown), shown);
        // A second pass changes nothing, so text may go through more than once without its escapes
        // growing.
        QCOMPARE(VisibleControls(VisibleControls(text)), VisibleControls(text));
    }

    void namesStayApart() {
        const QString control = QStringLiteral("x") + QChar(0x202e) + QStringLiteral("y");
        const QString typed = QStringLiteral("x\\u202ey");
        QVERIFY(VisibleText(control) != VisibleText(typed));
    }
};

QTEST_GUILESS_MAIN(TestVisibleText)
#include "tst_visibletext.moc"
