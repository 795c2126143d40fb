/*
 * Checks the reading side of stored mail: splitting a raw header into fields, looking fields up in
 * a message, and finding the file name in a part's parameters. Header rows go through
 * ParseHeaderFields(), whose result also feeds TMailMessage. Part rows hold hand-made parameter
 * lists and give two results, the name as found and the name after the container suffix and the
 * escapes are removed.
 */
#include <QTest>

#include "storage/mime/HeaderFields.h"
#include "storage/mime/PartFileName.h"
#include "storage/mime/TMailMessage.h"

namespace {

// Fills just the two parameter lists that the file name is looked up in; the rest of the part
// keeps its defaults.
TMessagePart partWith(TBodyParameters params, TBodyParameters dispositionParams = {}) {
    TMessagePart part;
    part.params = std::move(params);
    part.dispositionParams = std::move(dispositionParams);
    return part;
}

} // namespace

class TestReaders : public QObject {
    Q_OBJECT
private slots:
    void headerFields_data();
    void headerFields();
    void messageFields();
    void partFileName_data();
    void partFileName();
};

void TestReaders::headerFields_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("crlf") << QByteArray("From: a@b\r\nSubject: x\r\n\r\n")
                          << QStringList{"From=a@b", "Subject=x"};
    QTest::newRow("bare lf") << QByteArray("From: a@b\nSubject: x\n\n")
                             << QStringList{"From=a@b", "Subject=x"};
    // Only the line ends go; the space and the tab that begin the continuation lines stay in the
    // value.
    QTest::newRow("folded") << QByteArray("Subject: STOWBOX:a b\r\n c.txt:,\r\n\t17\r\nTo: t\r\n\r\n")
                            << QStringList{"Subject=STOWBOX:a b c.txt:,\t17", "To=t"};
    QTest::newRow("stops at empty line") << QByteArray("A: 1\r\n\r\nB: 2\r\n") << QStringList{"A=1"};
    QTest::newRow("no final line end") << QByteArray("A: 1\r\nB:2") << QStringList{"A=1", "B=2"};
    QTest::newRow("space before colon") << QByteArray("Subject : x\r\n") << QStringList{"Subject=x"};
    QTest::newRow("value with colons")
        << QByteArray("Subject: STOWBOX:a:b:,1\r\n") << QStringList{"Subject=STOWBOX:a:b:,1"};
    QTest::newRow("empty value") << QByteArray("Subject:\r\nTo: t\r\n") << QStringList{"Subject=", "To=t"};
    // A line without a colon is no field, and a continuation after it has nothing to join, so both
    // are dropped.
    QTest::newRow("junk lines skipped")
        << QByteArray("From someone Mon\r\nno colon\r\n continued\r\nA: 1\r\n") << QStringList{"A=1"};
    // The text "more" belongs to the bad line and must not be added to the value of A.
    QTest::newRow("continuation of junk dropped")
        << QByteArray("A: 1\r\nbad line\r\n more\r\nB: 2\r\n") << QStringList{"A=1", "B=2"};
    QTest::newRow("leading continuation") << QByteArray(" x\r\nA: 1\r\n") << QStringList{"A=1"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void TestReaders::headerFields() {
    QFETCH(QByteArray, header);
    QFETCH(QStringList, fields);
    QStringList actual;
    for (const THeaderField& field : ParseHeaderFields(header))
        actual.append(QString::fromUtf8(field.name + '=' + field.value));
    QCOMPARE(actual, fields);
}

void TestReaders::messageFields() {
    // Both fields match Subject whatever their case, and the first one wins.
    const TMailMessage message(
        ParseHeaderFields(
            "subject: =?ISO-8859-1?Q?STOWBOX:Gr=FC=DFe.txt:,4?=\r\nSUBJECT: second\r\nX-A: a\r\n\r\n"),
        {});
    QCOMPARE(message.subject(), QStringLiteral("STOWBOX:Grüße.txt:,4"));
    QCOMPARE(message.rawField("Subject"), QByteArray("=?ISO-8859-1?Q?STOWBOX:Gr=FC=DFe.txt:,4?="));
    QCOMPARE(message.field("x-a"), QStringLiteral("a"));
    QCOMPARE(message.field("Missing"), QString());
    QCOMPARE(TMailMessage().subject(), QString());
}

void TestReaders::partFileName_data() {
    QTest::addColumn<TMessagePart>("part");
    QTest::addColumn<QString>("extracted");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("container") << partWith({{"name", "photo.jpg.crp"}}) << "photo.jpg.crp"
                               << "photo.jpg";
    // The last four characters are dropped by count, whatever they are: .pdf goes just as .crp
    // does.
    QTest::newRow("last four always go") << partWith({{"name", "report.pdf"}}) << "report.pdf"
                                         << "report";
    QTest::newRow("attribute case ignored")
        << partWith({{"charset", "x"}, {"NaMe", "a.txt.crp"}}) << "a.txt.crp"
        << "a.txt";
    // In a stored name | stands for an underscore and ? for a double quote. The extracted name
    // still has them; StoredFileName() turns them back.
    QTest::newRow("escape undone") << partWith({{"name", "my|notes?.txt.crp"}}) << "my|notes?.txt.crp"
                                   << "my_notes\".txt";
    QTest::newRow("four characters or fewer") << partWith({{"name", ".crp"}}) << ".crp"
                                              << "";
    QTest::newRow("quotes around it") << partWith({{"name", "\"q.txt.crp\""}}) << "q.txt.crp"
                                      << "q.txt";
    // The suffix is cut between the two words, so they must be joined before four characters come
    // off. Inside the first word _ is a space and =5F the underscore.
    QTest::newRow("utf-8 encoded-words")
        << partWith({{"name", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln=5F=E2=82=AC.txt.cr?= =?UTF-8?Q?p?="}})
        << "Grüße aus Köln_€.txt.crp"
        << "Grüße aus Köln_€.txt";
    QTest::newRow("latin-1 encoded-word")
        << partWith({{"name", "=?ISO-8859-1?Q?caf=E9.txt.crp?="}}) << "café.txt.crp"
        << "café.txt";
    QTest::newRow("gb2312 encoded-word")
        << partWith({{"name", "=?GB2312?B?1tDOxC50eHQuY3Jw?="}}) << "中文.txt.crp"
        << "中文.txt";
    QTest::newRow("disposition filename when no name")
        << partWith({{"charset", "x"}}, {{"FILENAME", "d.bin.crp"}}) << "d.bin.crp"
        << "d.bin";
    QTest::newRow("name wins over filename")
        << partWith({{"name", "n.txt.crp"}}, {{"filename", "f.bin.crp"}}) << "n.txt.crp"
        << "n.txt";
    QTest::newRow("no name at all") << partWith({}) << ""
                                    << "";

    // RFC 2231, as current mail programs write non-ASCII and long names (and Dovecot reports them).
    QTest::newRow("extended UTF-8") << partWith({{"name*", "UTF-8''Gr%C3%BC%C3%9Fe.txt.crp"}})
                                    << "Grüße.txt.crp"
                                    << "Grüße.txt";
    QTest::newRow("extended with a language")
        << partWith({{"NAME*", "iso-8859-1'de'caf%E9.txt.crp"}}) << "café.txt.crp"
        << "café.txt";
    // Sections whose name ends in * are percent-decoded, the plain one is taken as it is, and the
    // charset stands once, in section 0. The last section turns .cr%70 into .crp.
    QTest::newRow("sections, extended and plain")
        << partWith({{"name*0*", "UTF-8''a%20long%20"}, {"name*1", "name.txt"}, {"name*2*", ".cr%70"}})
        << "a long name.txt.crp"
        << "a long name.txt";
    // The section number decides the order, not the place in the list, and the quotes around a
    // section are removed before joining.
    QTest::newRow("sections out of order")
        << partWith({{"name*1", "b.txt.crp"}, {"name*0", "\"a\""}}) << "ab.txt.crp"
        << "ab.txt";
    QTest::newRow("sections end at a gap")
        << partWith({{"name*0", "a.txt.crp"}, {"name*2", "x"}}) << "a.txt.crp"
        << "a.txt";
    QTest::newRow("extended wins over plain")
        << partWith({{"name", "fallback.crp"}, {"name*", "UTF-8''%E2%82%AC.txt.crp"}}) << "€.txt.crp"
        << "€.txt";
    QTest::newRow("filename* in the disposition")
        << partWith({{"charset", "x"}}, {{"filename*", "UTF-8''%C3%A4.bin.crp"}}) << "ä.bin.crp"
        << "ä.bin";
    QTest::newRow("filename sections in the disposition")
        << partWith({}, {{"filename*0*", "utf-8''%E6%97%A5"}, {"filename*1*", "%E6%9C%AC.crp"}}) << "日本.crp"
        << "日本";
    QTest::newRow("other charset") << partWith({{"name*", "windows-1252''%80 %E9.txt.crp"}}) << "€ é.txt.crp"
                                   << "€ é.txt";
    // Under an unknown charset, bytes that form valid UTF-8 are read as such, so C3 A9 gives é.
    // The lone E9 in the next row does not, and is read as a single-byte é.
    QTest::newRow("unknown charset, UTF-8 bytes")
        << partWith({{"name*", "x-unknown''caf%C3%A9.txt.crp"}}) << "café.txt.crp"
        << "café.txt";
    QTest::newRow("unknown charset, other bytes")
        << partWith({{"name*", "x-unknown''caf%E9.txt.crp"}}) << "café.txt.crp"
        << "café.txt";
    // E9 followed by a dot is not valid UTF-8 despite the stated charset, and must still come out
    // as é.
    QTest::newRow("bytes not valid in their charset")
        << partWith({{"name*", "UTF-8''caf%E9.txt.crp"}}) << "café.txt.crp"
        << "café.txt";
    QTest::newRow("no charset part") << partWith({{"name*", "a%2Eb.crp"}}) << "a.b.crp"
                                     << "a.b";
    // The % is followed by ".t", which is no hex pair, so it stays as a plain character.
    QTest::newRow("a % that encodes nothing")
        << partWith({{"name*", "UTF-8''100%.txt.crp"}}) << "100%.txt.crp"
        << "100%.txt";
    // The x after the star is no section number, so name*x is passed over, as is the longer word
    // names.
    QTest::newRow("other parameters that start alike")
        << partWith({{"names", "x"}, {"name*x", "y"}, {"name", "n.txt.crp"}}) << "n.txt.crp"
        << "n.txt";
}

// Both functions get the same part, so a row shows whether a wrong result comes from finding the
// name or from stripping it.
void TestReaders::partFileName() {
    QFETCH(TMessagePart, part);
    QFETCH(QString, extracted);
    QFETCH(QString, fileName);
    QCOMPARE(ExtractPartFileName(part), extracted);
    QCOMPARE(StoredFileName(part), fileName);
}

QTEST_APPLESS_MAIN(TestReaders)
#include "tst_readers.moc"
