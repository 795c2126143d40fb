#include <QTest>

#include "storage/mime/HeaderFields.h"
#include "storage/mime/PartFileName.h"
#include "storage/mime/TMailMessage.h"

namespace {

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
    QTest::newRow("folded") << QByteArray("Subject: STOWBOX:a b\r\n c.txt:,\r\n\t17\r\nTo: t\r\n\r\n")
                            << QStringList{"Subject=STOWBOX:a b c.txt:,\t17", "To=t"};
    QTest::newRow("stops at empty line") << QByteArray("A: 1\r\n\r\nB: 2\r\n") << QStringList{"A=1"};
    QTest::newRow("no final line end") << QByteArray("A: 1\r\nB:2") << QStringList{"A=1", "B=2"};
    QTest::newRow("space before colon") << QByteArray("Subject : x\r\n") << QStringList{"Subject=x"};
    QTest::newRow("value with colons")
        << QByteArray("Subject: STOWBOX:a:b:,1\r\n") << QStringList{"Subject=STOWBOX:a:b:,1"};
    QTest::newRow("empty value") << QByteArray("Subject:\r\nTo: t\r\n") << QStringList{"Subject=", "To=t"};
    QTest::newRow("junk lines skipped")
        << QByteArray("From someone Mon\r\nno colon\r\n continued\r\nA: 1\r\n") << QStringList{"A=1"};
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
    QTest::newRow("last four always go") << partWith({{"name", "report.pdf"}}) << "report.pdf"
                                         << "report";
    QTest::newRow("attribute case ignored")
        << partWith({{"charset", "x"}, {"NaMe", "a.txt.crp"}}) << "a.txt.crp"
        << "a.txt";
    QTest::newRow("escape undone") << partWith({{"name", "my|notes?.txt.crp"}}) << "my|notes?.txt.crp"
                                   << "my_notes\".txt";
    QTest::newRow("four characters or fewer") << partWith({{"name", ".crp"}}) << ".crp"
                                              << "";
    QTest::newRow("quotes around it") << partWith({{"name", "\"q.txt.crp\""}}) << "q.txt.crp"
                                      << "q.txt";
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
}

void TestReaders::partFileName() {
    QFETCH(TMessagePart, part);
    QFETCH(QString, extracted);
    QFETCH(QString, fileName);
    QCOMPARE(ExtractPartFileName(part), extracted);
    QCOMPARE(StoredFileName(part), fileName);
}

QTEST_APPLESS_MAIN(TestReaders)
#include "tst_readers.moc"
