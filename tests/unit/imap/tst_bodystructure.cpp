/*
 * Feeds IMAP BODYSTRUCTURE text to PartsFromBodyStructure and checks the flat part list it
 * returns. ImapTree turns the text into the tree that function takes, and describe boils each part
 * down to one line so that whole lists can be compared. A parent comes out before its children,
 * and parentIndex points back into the same list, with -1 at the root. Parameters, sizes and
 * dispositions, which the lines leave out, are checked field by field in storedPartDetails.
 */
#include <QTest>

#include "ImapTree.h"
#include "storage/imap/BodyStructure.h"

namespace {

// One line per part: index, parent, section, type/subtype, encoding.
QStringList describe(const QList<TMessagePart>& parts) {
    QStringList lines;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const TMessagePart& p = parts[i];
        // %7 follows %6 with no space. A multipart has no encoding, so its line still reads
        // multipart/mixed multi with a single space.
        lines.append(QStringLiteral("%1 ^%2 [%3] %4/%5 %6%7")
                         .arg(i)
                         .arg(p.parentIndex)
                         .arg(QString::fromLatin1(p.section), QString::fromLatin1(p.mediaType),
                              QString::fromLatin1(p.subtype), QString::fromLatin1(p.encoding))
                         .arg(p.isMultipart ? QStringLiteral("multi") : QString()));
    }
    return lines;
}

} // namespace

class TestBodyStructure : public QObject {
    Q_OBJECT
private slots:
    void partList_data();
    void partList();
    void storedPartDetails();
};

void TestBodyStructure::partList_data() {
    QTest::addColumn<QByteArray>("structure");
    QTest::addColumn<QStringList>("parts");
    // As Dovecot reports the message the upload writes.
    QTest::newRow("stored two-part")
        << QByteArray("((\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 21 1 NIL NIL NIL NIL)"
                      "(\"application\" \"octet-stream\" (\"name\" \"a.txt.crp\") NIL NIL \"base64\" 26 NIL "
                      "(\"attachment\" (\"filename\" \"a.txt.crp\")) NIL NIL) \"mixed\" "
                      "(\"boundary\" \"Ab3=_defghijkmnopqrstuvwxyzABCDEF0\") NIL NIL NIL)")
        << QStringList{"0 ^-1 [] multipart/mixed multi", "1 ^0 [1] text/plain 7bit",
                       "2 ^0 [2] application/octet-stream base64"};
    // A message that is not multipart still gets section 1, the number IMAP uses to fetch its one
    // body.
    QTest::newRow("single part")
        << QByteArray(
               "(\"application\" \"octet-stream\" (\"name\" \"solo.bin.crp\") NIL NIL \"base64\" 10 NIL NIL "
               "NIL NIL)")
        << QStringList{"0 ^-1 [1] application/octet-stream base64"};
    // The reply stops after the line count, so the later fields are absent instead of NIL. Type
    // and encoding keep the case they arrived in.
    QTest::newRow("single text part, no extension data")
        << QByteArray("(\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 3 1)")
        << QStringList{"0 ^-1 [1] TEXT/PLAIN 7BIT"};
    // Dovecot: a nested alternative, an upper-case part and an encapsulated message.
    QTest::newRow("nested")
        << QByteArray(
               "(((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 2 0 NIL NIL NIL NIL)"
               "(\"text\" \"html\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 9 0 NIL NIL NIL NIL) "
               "\"alternative\" (\"boundary\" \"inner\") NIL NIL NIL)"
               "(\"APPLICATION\" \"OCTET-STREAM\" (\"NAME\" \"n.txt.crp\") NIL NIL \"BASE64\" 8 NIL NIL NIL "
               "NIL)"
               "(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 129 (NIL \"inner\" ((NIL NIL \"a\" \"b\")) "
               "((NIL NIL \"a\" \"b\")) ((NIL NIL \"a\" \"b\")) NIL NIL NIL NIL NIL) "
               "(\"application\" \"octet-stream\" (\"name\" \"in.crp\") NIL NIL \"base64\" 10 NIL NIL NIL "
               "NIL) "
               "6 NIL NIL NIL NIL) \"mixed\" (\"boundary\" \"outer\") NIL NIL NIL)")
        << QStringList{"0 ^-1 [] multipart/mixed multi",
                       "1 ^0 [] multipart/alternative multi",
                       "2 ^1 [1.1] text/plain 7bit",
                       "3 ^1 [1.2] text/html 7bit",
                       "4 ^0 [2] APPLICATION/OCTET-STREAM BASE64",
                       "5 ^0 [3] message/rfc822 7bit"};
    // Depth adds a number per level: c/d is first in the mixed part, which is second in the
    // related part, which is second at the top, hence 2.2.1. The top level then goes on with 3.
    // The word multipart is supplied by the conversion, since the reply carries just the subtype,
    // whose case is kept.
    QTest::newRow("nested in the middle")
        << QByteArray(
               "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)"
               "((\"a\" \"b\" NIL NIL NIL \"base64\" 4)((\"c\" \"d\" NIL NIL NIL \"base64\" 4) \"mixed\") "
               "\"related\")"
               "(\"e\" \"f\" NIL NIL NIL \"base64\" 4) \"MIXED\")")
        << QStringList{"0 ^-1 [] multipart/MIXED multi",
                       "1 ^0 [1] text/plain 7bit",
                       "2 ^0 [] multipart/related multi",
                       "3 ^2 [2.1] a/b base64",
                       "4 ^2 [] multipart/mixed multi",
                       "5 ^4 [2.2.1] c/d base64",
                       "6 ^0 [3] e/f base64"};
    QTest::newRow("NIL is no structure") << QByteArray("NIL") << QStringList{};
    QTest::newRow("empty list") << QByteArray("()") << QStringList{};
    // With subtype and encoding missing, the line ends in a slash and the space before the empty
    // encoding; trimming that trailing space breaks the row.
    QTest::newRow("short part") << QByteArray("(\"text\")") << QStringList{"0 ^-1 [1] text/ "};
}

void TestBodyStructure::partList() {
    QFETCH(QByteArray, structure);
    QFETCH(QStringList, parts);
    QCOMPARE(describe(PartsFromBodyStructure(ImapTree(structure))), parts);
}

void TestBodyStructure::storedPartDetails() {
    const QList<TMessagePart> parts = PartsFromBodyStructure(ImapTree(
        "((\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 21 1 NIL NIL NIL NIL)"
        "(\"application\" \"octet-stream\" (\"name\" \"a.txt.crp\") \"<id@x>\" \"desc\" \"base64\" 26 "
        "NIL (\"attachment\" (\"filename\" \"f.crp\")) NIL NIL) \"mixed\" (\"boundary\" \"b=_1\") NIL NIL "
        "NIL)"));
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts[0].params, (TBodyParameters{{"boundary", "b=_1"}}));
    QCOMPARE(parts[0].encoding, QByteArray());
    // -1 marks a size the reply does not give; 0 could not, as it is the size of an empty part.
    QCOMPARE(parts[0].octets, qint64(-1));
    QCOMPARE(parts[1].params, (TBodyParameters{{"charset", "us-ascii"}}));
    QCOMPARE(parts[1].disposition, QByteArray());
    const TMessagePart& file = parts[2];
    // The input has a.txt.crp as name and f.crp as filename, so mixing up the two parameter lists
    // would show.
    QCOMPARE(file.params, (TBodyParameters{{"name", "a.txt.crp"}}));
    QCOMPARE(file.id, QByteArray("<id@x>"));
    QCOMPARE(file.description, QByteArray("desc"));
    QCOMPARE(file.octets, qint64(26));
    QCOMPARE(file.disposition, QByteArray("attachment"));
    QCOMPARE(file.dispositionParams, (TBodyParameters{{"filename", "f.crp"}}));

    // The disposition sits after the line count of a text part and after the body of a message.
    const QList<TMessagePart> others = PartsFromBodyStructure(ImapTree(
        "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1 NIL (\"inline\" (\"filename\" \"t\")) NIL NIL)"
        "(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 9 (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL) "
        "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1) 3 NIL (\"attachment\" (\"filename\" \"m.eml\")) NIL "
        "NIL) \"mixed\")"));
    // The text part inside the message is not listed, though it has to be stepped over to reach
    // the fields behind it.
    QCOMPARE(others.size(), 3);
    // Counting from 0, the disposition is field 8 of an ordinary part, 9 of a text part because of
    // the line count, and 11 of a message because of envelope, body and line count.
    QCOMPARE(others[1].disposition, QByteArray("inline"));
    QCOMPARE(others[2].dispositionParams, (TBodyParameters{{"filename", "m.eml"}}));
}

QTEST_APPLESS_MAIN(TestBodyStructure)
#include "tst_bodystructure.moc"
