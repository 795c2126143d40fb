// Mailbox names in modified UTF-7, both ways.
#include "storage/imap/TModifiedUtf7.h"

#include <QTest>

class TestModifiedUtf7 : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void invalidInput_data();
    void invalidInput();
};

void TestModifiedUtf7::roundTrip_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("ascii") << "_SB/notes 2024" << QByteArray("_SB/notes 2024");
    // An ampersand opens an encoded run, so a literal one is written as an empty run, "&-".
    QTest::newRow("ampersand") << "Tom & Jerry" << QByteArray("Tom &- Jerry");
    QTest::newRow("only ampersands") << "&&" << QByteArray("&-&-");
    QTest::newRow("quote and backslash") << "a\"b\\c" << QByteArray("a\"b\\c");
    // The examples of RFC 3501 section 5.1.3.
    QTest::newRow("rfc japanese")
        << QString::fromUtf8("~peter/mail/\xe5\x8f\xb0\xe5\x8c\x97/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e")
        << QByteArray("~peter/mail/&U,BTFw-/&ZeVnLIqe-");
    QTest::newRow("umlauts") << QString::fromUtf8("_SB/\xc3\xa4\xc3\xb6\xc3\xbc")
                             << QByteArray("_SB/&AOQA9gD8-");
    // One UTF-16 unit has 16 bits and takes three characters of six bits; the two spare bits are
    // zero.
    QTest::newRow("umlaut between ascii")
        << QString::fromUtf8("Entw\xc3\xbc rfe") << QByteArray("Entw&APw- rfe");
    // Encoded as the surrogate pair D83D DE00: 32 bits in six characters, with four zero bits left
    // over.
    QTest::newRow("non-BMP") << QString::fromUtf8("\xf0\x9f\x98\x80") << QByteArray("&2D3eAA-");
    QTest::newRow("tab and DEL are encoded") << QString("a\tb\x7f") << QByteArray("a&AAk-b&AH8-");
    QTest::newRow("empty") << QString() << QByteArray();
}

// Each row must hold in both directions, so a name has one accepted wire form here.
void TestModifiedUtf7::roundTrip() {
    QFETCH(QString, name);
    QFETCH(QByteArray, wire);
    QCOMPARE(TModifiedUtf7::encode(name), wire);
    QCOMPARE(TModifiedUtf7::decode(wire), std::optional<QString>(name));
    QCOMPARE(TModifiedUtf7::decodeOrRaw(wire), name);
}

void TestModifiedUtf7::invalidInput_data() {
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("unterminated run") << QByteArray("a&AOQ");
    QTest::newRow("lone ampersand at end") << QByteArray("a&");
    // Modified base64 uses a comma where the standard alphabet has a slash.
    QTest::newRow("standard base64 slash") << QByteArray("&U/BTFw-");
    // AOR decodes to 00E4, but its two spare bits are 01.
    QTest::newRow("leftover bits not zero") << QByteArray("&AOR-");
    // Four characters give 24 bits: one unit and eight left over, more than padding can need.
    QTest::newRow("too many leftover bits") << QByteArray("&AOQA-");
    // This is the letter a, which must be sent as itself.
    QTest::newRow("encoded printable ascii") << QByteArray("&AGE-");
    QTest::newRow("lone high surrogate") << QByteArray("&2D0-");
    QTest::newRow("lone low surrogate") << QByteArray("&3gA-");
    QTest::newRow("raw utf-8") << QByteArray("_SB/\xc3\xa4");
    QTest::newRow("control character") << QByteArray("a\tb");
}

void TestModifiedUtf7::invalidInput() {
    QFETCH(QByteArray, wire);
    QCOMPARE(TModifiedUtf7::decode(wire), std::nullopt);
    // What strict decoding refuses is still shown to the caller, read as UTF-8.
    QCOMPARE(TModifiedUtf7::decodeOrRaw(wire), QString::fromUtf8(wire));
}

QTEST_GUILESS_MAIN(TestModifiedUtf7)
#include "tst_modifiedutf7.moc"
