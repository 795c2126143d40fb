/*
 * Checks how a header and a body structure, as a server returns them, become file entries, and
 * that messages the composer writes can be read back the same way. Constants and small builders
 * supply the header and structure text, MakeFileInfos turns them into entries, and describe
 * flattens those into strings that can be compared in one step. The structure decides which files
 * are listed, while the header's subject supplies their sizes. The last test takes its header and
 * part name from the composer's own output instead of a constant.
 */
#include <QBuffer>
#include <QTest>

#include "ImapTree.h"
#include "storage/TFileInfo.h"
#include "storage/mime/TStoredMessageComposer.h"

namespace {

// Header and structure as Dovecot returns them for messages the composer wrote.
const QByteArray kStoredHeader =
    "From: \"alice@example.test\" <alice@example.test>\r\n"
    "Subject: STOWBOX:a.txt:,17\r\n"
    "To: alice@example.test\r\n"
    "Content-Type: multipart/mixed; boundary=\"Ab3=_defghijkmnopqrstuvwxyzABCDEF0\"\r\n"
    "MIME-Version: 1.0\r\n"
    "Date: Wed, 5 Mar 2025 14:03:09 +0100\r\n"
    "\r\n";
// The 26 octets of the second part are the encoded size: 17 bytes make 6 base64 groups, 24
// characters, plus CRLF. The entry must show 17, which comes from the subject.
const QByteArray kStoredStructure =
    "((\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 21 1 NIL NIL NIL NIL)"
    "(\"application\" \"octet-stream\" (\"name\" \"a.txt.crp\") NIL NIL \"base64\" 26 NIL "
    "(\"attachment\" (\"filename\" \"a.txt.crp\")) NIL NIL) \"mixed\" "
    "(\"boundary\" \"Ab3=_defghijkmnopqrstuvwxyzABCDEF0\") NIL NIL NIL)";
// White space between two adjacent encoded words is dropped on decoding, so the fold inside ".txt"
// leaves no gap. In Q encoding "_" means a space. The subject has "|" where the part name has a
// real underscore (=5F), and the two must still match for the size 3 to be found.
const QByteArray kNonAsciiHeader = "From: \"alice@example.test\" <alice@example.test>\r\n"
                                   "Subject: =?UTF-8?Q?STOWBOX:Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln|=E2=82=AC.?=\r\n"
                                   " =?UTF-8?Q?txt:,3?=\r\n"
                                   "To: alice@example.test\r\n"
                                   "\r\n";
// The name is split between encoded words inside its ".crp" ending, so the ending can be
// recognised only after both words are decoded and joined.
const QByteArray kNonAsciiStructure =
    "((\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 21 1 NIL NIL NIL NIL)"
    "(\"application\" \"octet-stream\" (\"name\" "
    "\"=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln=5F=E2=82=AC.txt.cr?= =?UTF-8?Q?p?=\") NIL NIL \"base64\" 6 "
    "NIL "
    "(\"attachment\" (\"filename\" \"=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln=5F=E2=82=AC.txt.cr?= "
    "=?UTF-8?Q?p?=\")) "
    "NIL NIL) \"mixed\" (\"boundary\" \"Ab3=_defghijkmnopqrstuvwxyzABCDEF1\") NIL NIL NIL)";
// Unfolding must leave exactly one space between "by" and "someone", or the name no longer equals
// the one in the structure.
const QByteArray kFoldedHeader =
    "Subject: STOWBOX:a rather long file name, with commas,and spaces, written by\r\n"
    " someone verbose.txt:,100\r\n"
    "\r\n";
// There is no disposition here, so the file name has to come from the "name" parameter alone.
const QByteArray kFoldedStructure =
    "((\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 21 1 NIL NIL NIL NIL)"
    "(\"application\" \"octet-stream\" (\"name\" "
    "\"a rather long file name, with commas,and spaces, written by someone verbose.txt.crp\") NIL NIL "
    "\"base64\" "
    "140 NIL NIL NIL NIL) \"mixed\" (\"boundary\" \"x\") NIL NIL NIL)";

QByteArray twoPart(const QByteArray& first, const QByteArray& second) {
    return "(" + first + second + " \"mixed\" (\"boundary\" \"b\") NIL NIL NIL)";
}

// The name goes between the quotes unchanged, so a caller must escape quotes and backslashes
// first. The octet count is fixed at 4, whatever file size a test expects.
QByteArray basePart(const QByteArray& name, const QByteArray& encoding = "base64") {
    return "(\"application\" \"octet-stream\" (\"name\" \"" + name + "\") NIL NIL \"" + encoding +
           "\" 4 NIL NIL NIL NIL)";
}

const QByteArray kTextPart = "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)";

// Gives one "name|size|part index|section" string for each entry, in list order. The arg calls are
// chained, so a name holding a marker such as %2 would be filled in by a later call.
QStringList describe(const TFileInfos& infos) {
    QStringList lines;
    for (const auto& info : infos)
        lines.append(QStringLiteral("%1|%2|%3|%4")
                         .arg(info->FileName)
                         .arg(info->Size)
                         .arg(info->PartIndex)
                         .arg(QString::fromLatin1(info->Section)));
    return lines;
}

// What the server would report as the parameter value of a line `        name="..."`.
QByteArray parameterOf(const QByteArray& message, const QByteArray& attribute) {
    // The eight spaces keep "name" from matching inside "filename". The attribute must be present,
    // as a failed search is not detected.
    const QByteArray prefix = "        " + attribute + "=\"";
    const qsizetype start = message.indexOf(prefix) + prefix.size();
    // The value ends at a quote followed by CRLF, so an escaped quote within it does not cut it
    // short.
    QByteArray value = message.mid(start, message.indexOf("\"\r\n", start) - start);
    value.replace("\\\"", "\"").replace("\\\\", "\\");
    return value;
}

} // namespace

class TestFileInfo : public QObject {
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
    void fieldsOfAStoredFile();
    void entriesShareTheirMessage();
    void composedMessageListsBack_data();
    void composedMessageListsBack();
};

void TestFileInfo::entries_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("structure");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("stored file") << kStoredHeader << kStoredStructure << QStringList{"a.txt|17|2|2"};
    QTest::newRow("non-ascii name") << kNonAsciiHeader << kNonAsciiStructure
                                    << QStringList{"Grüße aus Köln_€.txt|3|2|2"};
    QTest::newRow("folded subject, commas and spaces")
        << kFoldedHeader << kFoldedStructure
        << QStringList{
               "a rather long file name, with commas,and spaces, written by someone verbose.txt|100|2|2"};
    // The subject names a file, but without a base64 part nothing is listed.
    QTest::newRow("no base64 part") << kStoredHeader << twoPart(kTextPart, kTextPart) << QStringList{};
    // Both parts are found although one spells its encoding in capitals, and each gets the size
    // that follows its own name in the subject.
    QTest::newRow("two base64 parts") << QByteArray("Subject: STOWBOX:a.txt:,17 b.txt 5\r\n\r\n")
                                      << twoPart(basePart("a.txt.crp"), basePart("b.txt.crp", "BASE64"))
                                      << QStringList{"a.txt|17|1|1", "b.txt|5|2|2"};
    // A part the subject does not mention is still listed, with -1 for the unknown size.
    QTest::newRow("name not in subject")
        << QByteArray("Subject: STOWBOX:a.txt:,17\r\n\r\n") << twoPart(kTextPart, basePart("other.txt.crp"))
        << QStringList{"other.txt|-1|2|2"};
    QTest::newRow("subject without size")
        << QByteArray("Subject: STOWBOX:a.txt:\r\n\r\n") << twoPart(kTextPart, basePart("a.txt.crp"))
        << QStringList{"a.txt|-1|2|2"};
    QTest::newRow("greater-than in subject")
        << QByteArray("Subject: Fwd> STOWBOX:a.txt:,17\r\n\r\n") << twoPart(kTextPart, basePart("a.txt.crp"))
        << QStringList{"a.txt|17|2|2"};
    // =E9 is "é" only in the charset the encoded word names; read as UTF-8 it would be invalid.
    QTest::newRow("latin-1 subject") << QByteArray("Subject: =?ISO-8859-1?Q?STOWBOX:caf=E9.txt:,8?=\r\n\r\n")
                                     << twoPart(kTextPart, basePart("=?ISO-8859-1?Q?caf=E9.txt.crp?="))
                                     << QStringList{"café.txt|8|2|2"};
    // 4294967296 is 2^32, the first size treated as unknown; the next row shows that one byte less
    // is still accepted.
    QTest::newRow("size at the container limit") << QByteArray("Subject: STOWBOX:a.txt:,4294967296\r\n\r\n")
                                                 << kStoredStructure << QStringList{"a.txt|-1|2|2"};
    QTest::newRow("size just below the container limit")
        << QByteArray("Subject: STOWBOX:a.txt:,4294967295\r\n\r\n") << kStoredStructure
        << QStringList{"a.txt|4294967295|2|2"};
    // This value still fits a qint64, so parsing succeeds and the limit has to reject it. Adding
    // anything to it before that check would overflow.
    QTest::newRow("size at the top of qint64")
        << QByteArray("Subject: STOWBOX:a.txt:,9223372036854775807\r\n\r\n") << kStoredStructure
        << QStringList{"a.txt|-1|2|2"};
    QTest::newRow("refused header fetch") << QByteArray() << kStoredStructure << QStringList{"a.txt|-1|2|2"};
    QTest::newRow("refused structure fetch") << kStoredHeader << QByteArray("NIL") << QStringList{};
    // The message itself is part index 0, yet IMAP addresses the body of a message without
    // multiparts as section 1.
    QTest::newRow("single-part message") << QByteArray("Subject: STOWBOX:solo.bin:,5\r\n\r\n")
                                         << basePart("solo.bin.crp") << QStringList{"solo.bin|5|0|1"};
    // Indexes count depth first and include the containers: the whole is 0, the inner multipart 1,
    // its text 2, its file 3. The section follows the nesting instead, giving 1.2.
    QTest::newRow("nested multipart")
        << QByteArray("Subject: STOWBOX:n.txt:,5\r\n\r\n")
        << "(" + twoPart(kTextPart, basePart("n.txt.crp")) + kTextPart + " \"mixed\")"
        << QStringList{"n.txt|5|3|1.2"};
}

void TestFileInfo::entries() {
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, structure);
    QFETCH(QStringList, entries);
    QCOMPARE(describe(MakeFileInfos("_SB/docs", 7, 42, 1797391366, header, ImapTree(structure))), entries);
}

void TestFileInfo::fieldsOfAStoredFile() {
    const TFileInfos infos =
        MakeFileInfos("_SB/docs", 7, 42, 1797391366, kStoredHeader, ImapTree(kStoredStructure));
    // A failed comparison returns from the test, so front() is not reached on an empty list.
    QCOMPARE(infos.size(), 1);
    const TFileInfo& info = *infos.front();
    QCOMPARE(info.Mailbox, QStringLiteral("_SB/docs"));
    QCOMPARE(info.Location, QStringLiteral("_SB/docs"));
    QCOMPARE(info.MessageNumber, 7);
    QCOMPARE(info.Uid, quint32(42));
    QCOMPARE(info.UidValidity, quint32(1797391366));
    QCOMPARE(info.PartIndex, 2);
    QCOMPARE(info.Section, QByteArray("2"));
    // Only the listed header fields are kept, and no part list.
    QVERIFY(info.Message);
    QCOMPARE(info.Message->subject(), QStringLiteral("STOWBOX:a.txt:,17"));
    QCOMPARE(info.Message->rawField("Date"), QByteArray("Wed, 5 Mar 2025 14:03:09 +0100"));
    QCOMPARE(info.Message->headerFields().size(), qsizetype(2)); // Subject and Date of the listed ones
    // From was in the header passed in, so an empty result shows that it was dropped.
    QCOMPARE(info.Message->rawField("From"), QByteArray());
    QVERIFY(info.Message->parts().isEmpty());
}

void TestFileInfo::entriesShareTheirMessage() {
    TFileInfos infos = MakeFileInfos("_SB", 1, 1, 1, "Subject: STOWBOX:a:,1 b 2\r\n\r\n",
                                     ImapTree(twoPart(basePart("a.crp"), basePart("b.crp"))));
    QCOMPARE(infos.size(), 2);
    QCOMPARE(infos[0]->Message, infos[1]->Message);
    // The weak pointer watches the message without keeping it alive, so the checks below see only
    // what other owners do.
    std::weak_ptr<const TMailMessage> message = infos[0]->Message;
    infos.removeFirst();
    // The remaining entry must keep the message alive by itself.
    QVERIFY(!message.expired());
    QCOMPARE(infos[0]->FileName, QStringLiteral("b"));
    QCOMPARE(infos[0]->PartIndex, 2);
    QCOMPARE(infos[0]->Message->subject(), QStringLiteral("STOWBOX:a:,1 b 2"));
    QCOMPARE(infos[0]->Size, qint64(2));
    infos.clear();
    // With the last entry gone the message must be freed, so nothing else may hold on to it.
    QVERIFY(message.expired());
}

void TestFileInfo::composedMessageListsBack_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::newRow("plain") << "a.txt" << qint64(17);
    QTest::newRow("spaces and commas") << "my notes, part 2,final.txt" << qint64(1234);
    QTest::newRow("underscores") << "my_notes_.txt" << qint64(9);
    // Size 0 must come back as 0, distinct from the -1 of an unknown size.
    QTest::newRow("empty file") << "empty" << qint64(0);
    QTest::newRow("non-ascii") << "Grüße aus Köln_€.txt" << qint64(3);
    QTest::newRow("cyrillic, folded")
        << "Отчёт за 2024 год по всем направлениям деятельности компании.pdf" << qint64(77);
    QTest::newRow("long, folded at spaces") << QString("word, ").repeated(30) + "end.bin" << qint64(50000);
    // A break after the comma would fit the line but put a space into the name.
    QTest::newRow("comma where a fold would fit")
        << QString("x").repeated(50) + "," + QString("y").repeated(40) + " z" << qint64(4);
    // Each "ü" takes six characters in Q encoding (=C3=BC), 720 in all, while an encoded word may
    // have at most 75, so the name has to be split over several.
    QTest::newRow("long non-ascii") << QString("ü").repeated(120) << qint64(2);
    // Two hundred characters without a space offer no place to fold.
    QTest::newRow("long without spaces") << QString("x").repeated(200) << qint64(1);
    QTest::newRow("double spaces") << "a  b   c.txt" << qint64(3);
    QTest::newRow("backslash") << "a\\b.txt" << qint64(3);
    QTest::newRow("control character") << "a\tb\x01.txt" << qint64(3);
}

void TestFileInfo::composedMessageListsBack() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    const TStoredMessageComposer composer("alice@example.test", name, size);
    QBuffer file;
    // The content is as long as the size given to the composer; its bytes do not matter to the
    // checks. The data is set before opening, since QBuffer ignores setData while open.
    file.setData(QByteArray(int(size), 'x'));
    file.open(QIODevice::ReadOnly);
    QByteArray message;
    composer.write(
        file, [](char*, qsizetype) {},
        [&](const char* data, qsizetype length) { message.append(data, length); });
    // Keeps the blank line that ends the header, as in the constants above.
    const QByteArray header = message.left(message.indexOf("\r\n\r\n") + 4);
    // Only "name" goes into the structure below, so this check is what covers "filename".
    QCOMPARE(parameterOf(message, "name"), parameterOf(message, "filename"));
    // Backslashes are escaped before quotes; the other way round, those added for the quotes would
    // be doubled.
    const QByteArray structure =
        twoPart(kTextPart, basePart(parameterOf(message, "name").replace('\\', "\\\\").replace('"', "\\\"")));
    QCOMPARE(describe(MakeFileInfos("_SB", 1, 1, 1, header, ImapTree(structure))),
             QStringList{QStringLiteral("%1|%2|2|2").arg(name).arg(size)});
}

// No application object is created, so tests added here must not rely on an event loop.
QTEST_APPLESS_MAIN(TestFileInfo)
#include "tst_fileinfo.moc"
