/*
 * Checks how a file's name and size are written into a subject line and read back out. Names are
 * escaped and set between colons, the size follows after a comma, and the tokenizer and the size
 * lookup take the line apart again. The slots come in pairs: a _data slot fills a table, and Qt
 * Test runs its partner once per row, fetching columns by name. The functions under test are fed
 * plain strings and compared with plain results, so the rows share no state and need no order.
 */
#include <QTest>

#include "storage/mime/SubjectName.h"
#include "storage/mime/SubjectTokens.h"

class TestSubject : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the table by the _data suffix. The column names and types given there must
    // match the QFETCH lines in the partner slot, or the fetch fails at run time.
    void nameEscape_data();
    void nameEscape();
    void decodeLeavesOtherText_data();
    void decodeLeavesOtherText();
    void storedSubject_data();
    void storedSubject();
    void tokens_data();
    void tokens();
    void size_data();
    void size();
};

// decodedBack is a column of its own because decoding does not restore every name. It also keeps
// the enclosing colons: decoding swaps characters back but does not strip the frame.
void TestSubject::nameEscape_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("decodedBack");
    QTest::newRow("plain") << "a.txt"
                           << ":a.txt:"
                           << ":a.txt:";
    QTest::newRow("empty") << ""
                           << "::"
                           << "::";
    QTest::newRow("underscores") << "my_notes_.txt"
                                 << ":my|notes|.txt:"
                                 << ":my_notes_.txt:";
    // A double quote delimits tokens in SubjectTokens, so one inside a name is carried as a
    // question mark.
    QTest::newRow("quote") << "say \"hi\".txt"
                           << ":say ?hi?.txt:"
                           << ":say \"hi\".txt:";
    // The escape is not reversible for names that already hold the escape characters.
    QTest::newRow("question mark") << "why?.txt"
                                   << ":why?.txt:"
                                   << ":why\".txt:";
    QTest::newRow("bar") << "a|b"
                         << ":a|b:"
                         << ":a_b:";
    QTest::newRow("colon kept") << "a:b"
                                << ":a:b:"
                                << ":a:b:";
    QTest::newRow("non-ascii") << "Grüße_ä.txt"
                               << ":Grüße|ä.txt:"
                               << ":Grüße_ä.txt:";
}

void TestSubject::nameEscape() {
    QFETCH(QString, name);
    QFETCH(QString, encoded);
    QFETCH(QString, decodedBack);
    QCOMPARE(EncodeSubjectName(name), encoded);
    // Decoding starts from the table's text, not from the result above, so the two directions are
    // tested independently.
    QCOMPARE(DecodeSubjectName(encoded), decodedBack);
}

void TestSubject::decodeLeavesOtherText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    // A whole subject can be decoded at once, because the tag, colons, comma and digits are not
    // escape characters.
    QTest::newRow("no escapes") << "STOWBOX:a b,c.txt:,17"
                                << "STOWBOX:a b,c.txt:,17";
    QTest::newRow("empty") << ""
                           << "";
    // Every occurrence is swapped, not just the first: two question marks give two quotes, two
    // bars two underscores.
    QTest::newRow("all of both") << "??||"
                                 << "\"\"__";
    QTest::newRow("colons stay") << ":x:"
                                 << ":x:";
}

void TestSubject::decodeLeavesOtherText() {
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeSubjectName(text), decoded);
}

void TestSubject::storedSubject_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("subject");
    QTest::newRow("small") << "a.txt" << qint64(17) << "STOWBOX:a.txt:,17";
    // A size of zero is written out. Leaving it off would make the lookup answer -1, which means
    // no size.
    QTest::newRow("empty file") << "e.bin" << qint64(0) << "STOWBOX:e.bin:,0";
    QTest::newRow("underscore") << "my_notes.txt" << qint64(1234) << "STOWBOX:my|notes.txt:,1234";
    // 5000000000 does not fit in 32 bits; cut to that width it would come out as 705032704.
    QTest::newRow("beyond 4 GiB") << "big.iso" << qint64(5000000000LL) << "STOWBOX:big.iso:,5000000000";
}

void TestSubject::storedSubject() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, subject);
    QCOMPARE(StoredFileSubject(name, size), subject);
}

// The rows fix the tokenizer's rules. Spaces, control characters and commas separate tokens, while
// a colon or a double quote opens and closes a stretch in which spaces and commas belong to the
// token.
void TestSubject::tokens_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("tokens");
    QTest::newRow("stored") << "STOWBOX:a.txt:,17" << QStringList{"STOWBOX", "a.txt", "17"};
    QTest::newRow("spaces in name") << "STOWBOX:my notes 2.txt:,1234"
                                    << QStringList{"STOWBOX", "my notes 2.txt", "1234"};
    QTest::newRow("commas in name") << "STOWBOX:a,b, c.txt:,5" << QStringList{"STOWBOX", "a,b, c.txt", "5"};
    QTest::newRow("escaped name") << "STOWBOX:my|notes.txt:,9" << QStringList{"STOWBOX", "my_notes.txt", "9"};
    // Text up to and including the first greater-than sign is dropped, so the tag is missing from
    // the result. In the next row the second sign is ordinary text and stays in the token.
    QTest::newRow("greater-than") << "X>:a.txt:,17" << QStringList{"a.txt", "17"};
    QTest::newRow("only first greater-than") << "a>b>:c:,1" << QStringList{"b>", "c", "1"};
    QTest::newRow("no size") << "STOWBOX:a.txt:" << QStringList{"STOWBOX", "a.txt"};
    // The comma announces a further token, so the list ends with an empty one. Without the comma,
    // as in the row before, it stops at the name.
    QTest::newRow("trailing comma") << "STOWBOX:a.txt:," << QStringList{"STOWBOX", "a.txt", ""};
    QTest::newRow("trailing comma and space") << "STOWBOX:a.txt:, " << QStringList{"STOWBOX", "a.txt", ""};
    QTest::newRow("folded space after comma")
        << "STOWBOX:a.txt:, 17" << QStringList{"STOWBOX", "a.txt", "17"};
    // Commas in a row enclose an empty token; runs of blanks, as in the next row, do not.
    QTest::newRow("two commas") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("spaces and controls") << " \t a \x01 b " << QStringList{"a", "b"};
    // The length is passed because the conversion would otherwise stop at the NUL and test just
    // "a".
    QTest::newRow("nul does not stall") << QString::fromLatin1("a\0b", 3) << QStringList{"a", "b"};
    QTest::newRow("unclosed quote") << "STOWBOX:a b" << QStringList{"STOWBOX", "a b"};
    // The closing quote followed at once by an opening one continues the same token, so a and b
    // join to "ab". The pair is not read as a literal quote.
    QTest::newRow("doubled quote") << "x\"a\"\"b\" y" << QStringList{"x", "ab", "y"};
    QTest::newRow("quote ends a plain token") << "ab\"c d\"" << QStringList{"ab", "c d"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blank") << "   " << QStringList{};
    QTest::newRow("non-ascii name") << "STOWBOX:Grüße.txt:,3" << QStringList{"STOWBOX", "Grüße.txt", "3"};
}

void TestSubject::tokens() {
    QFETCH(QString, subject);
    QFETCH(QStringList, tokens);
    QCOMPARE(SubjectTokens(subject), tokens);
}

// A size of -1 stands for no usable size, whether the name is not found or what follows it is not
// a valid number.
void TestSubject::size_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qint64>("size");
    QTest::newRow("stored") << "STOWBOX:a.txt:,17"
                            << "a.txt" << qint64(17);
    QTest::newRow("case ignored") << "STOWBOX:A.TXT:,17"
                                  << "a.txt" << qint64(17);
    QTest::newRow("spaces") << "STOWBOX:my notes 2.txt:,1234"
                            << "my notes 2.txt" << qint64(1234);
    QTest::newRow("commas") << "STOWBOX:a, b,c.txt:,99"
                            << "a, b,c.txt" << qint64(99);
    QTest::newRow("greater-than") << "X>:a.txt:,17"
                                  << "a.txt" << qint64(17);
    QTest::newRow("underscore") << "STOWBOX:my|notes.txt:,8"
                                << "my_notes.txt" << qint64(8);
    QTest::newRow("zero") << "STOWBOX:e:,0"
                          << "e" << qint64(0);
    QTest::newRow("large") << "STOWBOX:big:,9000000000"
                           << "big" << qint64(9000000000LL);
    QTest::newRow("missing size") << "STOWBOX:a.txt:"
                                  << "a.txt" << qint64(-1);
    QTest::newRow("empty size") << "STOWBOX:a.txt:,"
                                << "a.txt" << qint64(-1);
    // The whole token has to be a number; the leading 12 is not taken on its own.
    QTest::newRow("size not a number") << "STOWBOX:a.txt:,12x"
                                       << "a.txt" << qint64(-1);
    QTest::newRow("signed size") << "STOWBOX:a.txt:,-5"
                                 << "a.txt" << qint64(-1);
    // Twenty nines exceed the largest qint64, 9223372036854775807, and must give -1 rather than a
    // wrapped or clamped value.
    QTest::newRow("size overflows") << "STOWBOX:a.txt:,99999999999999999999"
                                    << "a.txt" << qint64(-1);
    QTest::newRow("name not in subject") << "STOWBOX:a.txt:,17"
                                         << "b.txt" << qint64(-1);
    // With case ignored, the tag itself equals the name. Taking the token after the tag would find
    // "stowbox", which is no number, so the lookup has to reach the real name to answer 5.
    QTest::newRow("name equal to the tag") << "STOWBOX:stowbox:,5"
                                           << "stowbox" << qint64(5);
    QTest::newRow("name equal to the tag, other case") << "stowbox:STOWBOX:,6"
                                                       << "STOWBOX" << qint64(6);
    // The tokens are STOWBOX, a, 1, a, 2. The name occurs twice, and the first one decides.
    QTest::newRow("first match wins") << "STOWBOX:a:,1 a 2"
                                      << "a" << qint64(1);
    QTest::newRow("empty subject") << ""
                                   << "a.txt" << qint64(-1);
    // Ignoring case does not turn ß into SS, so these names differ; Ä and ä in the next row do
    // match.
    QTest::newRow("non-ascii") << "STOWBOX:Grüße.txt:,3"
                               << "GRÜSSE.txt" << qint64(-1);
    QTest::newRow("non-ascii case") << "STOWBOX:Äpfel.txt:,3"
                                    << "äpfel.txt" << qint64(3);
}

void TestSubject::size() {
    QFETCH(QString, subject);
    QFETCH(QString, fileName);
    QFETCH(qint64, size);
    // Tokenizer and lookup run as a chain here, so a changed token rule can also show up as a
    // wrong size.
    QCOMPARE(SizeFromTokens(SubjectTokens(subject), fileName), size);
}

QTEST_APPLESS_MAIN(TestSubject)
#include "tst_subject.moc"
