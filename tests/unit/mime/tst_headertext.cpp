/*
 * Checks how header text travels in both directions. Text becomes encoded words only where plain
 * ASCII will not do, the finished line is folded at spaces or commas, and decoding the unfolded
 * line must give the first text back. Table rows pin single rules of decoding, encoding and
 * folding; roundTrip() then chains all three, and foldKeepsTextAndLength() feeds random lines to
 * the folding alone.
 */
#include <QRandomGenerator>
#include <QTest>

#include "storage/mime/EncodedWords.h"
#include "storage/mime/HeaderFolding.h"

class TestHeaderText : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void encodeUnstructured_data();
    void encodeUnstructured();
    void encodedWordsStayShortAndWhole();
    void roundTrip_data();
    void roundTrip();
    void fold_data();
    void fold();
    void foldKeepsTextAndLength();
};

void TestHeaderText::decode_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("STOWBOX:a.txt:,17") << "STOWBOX:a.txt:,17";
    QTest::newRow("latin1 Q") << QByteArray("=?ISO-8859-1?Q?Gr=FC=DFe?=") << "Grüße";
    QTest::newRow("lower-case charset and q") << QByteArray("=?iso-8859-1?q?caf=e9?=") << "café";
    QTest::newRow("utf-8 Q with underscore") << QByteArray("=?UTF-8?Q?na=C3=AFve_file?=") << "naïve file";
    QTest::newRow("utf-8 B") << QByteArray("=?UTF-8?B?0J/RgNC40LLQtdGC?=") << "Привет";
    QTest::newRow("windows-1251 B") << QByteArray("=?windows-1251?B?z/Do4uXy?=") << "Привет";
    QTest::newRow("koi8-r Q") << QByteArray("=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=") << "Привет";
    QTest::newRow("gb2312 B") << QByteArray("=?GB2312?B?1tDOxA==?=") << "中文";
    // 中 is D6 D0 and 文 is CE C4, so the second character is cut between the words. Bytes of
    // neighbouring words in one charset must be joined before they are converted.
    QTest::newRow("gb2312 split across words")
        << QByteArray("=?GB2312?Q?=D6=D0=CE?= =?GB2312?Q?=C4?=") << "中文";
    QTest::newRow("utf-8 split across words") << QByteArray("=?UTF-8?Q?=C3?=\r\n =?UTF-8?Q?=A4?=") << "ä";
    QTest::newRow("space between words dropped") << QByteArray("=?UTF-8?Q?a?= \t =?UTF-8?Q?b?=") << "ab";
    QTest::newRow("space to plain text kept") << QByteArray("x =?UTF-8?Q?=C3=A4?= y") << "x ä y";
    // The charsets differ, so each word is converted by itself, yet the space between them is
    // still dropped.
    QTest::newRow("two charsets joined") << QByteArray("=?ISO-8859-1?Q?=E4?= =?UTF-8?Q?=C3=B6?=") << "äö";
    QTest::newRow("language suffix") << QByteArray("=?UTF-8*de?Q?=C3=BC?=") << "ü";
    QTest::newRow("B without padding") << QByteArray("=?UTF-8?B?w7w?=") << "ü";
    QTest::newRow("unknown charset left alone")
        << QByteArray("=?x-nonsense?Q?abc?=") << "=?x-nonsense?Q?abc?=";
    QTest::newRow("unknown encoding left alone") << QByteArray("=?UTF-8?X?abc?=") << "=?UTF-8?X?abc?=";
    QTest::newRow("unterminated left alone") << QByteArray("=?UTF-8?Q?abc") << "=?UTF-8?Q?abc";
    QTest::newRow("space inside is not a word") << QByteArray("=?UTF-8?Q?a b?=") << "=?UTF-8?Q?a b?=";
    QTest::newRow("bad hex kept") << QByteArray("=?UTF-8?Q?a=ZZ?=") << "a=ZZ";
    // The literal is split before the e, because the hex escape would otherwise take it as a
    // further digit.
    QTest::newRow("raw utf-8") << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                             "e")
                               << "Grüße";
    // FC DF is not valid UTF-8, so the bytes are read as Latin-1 instead.
    QTest::newRow("raw latin-1") << QByteArray("Gr\xFC\xDF"
                                               "e")
                                 << "Grüße";
    QTest::newRow("word in quoted parameter") << QByteArray("=?UTF-8?Q?=C3=A4.txt.crp?=") << "ä.txt.crp";
}

void TestHeaderText::decode() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    QCOMPARE(DecodeHeaderText(raw), text);
}

void TestHeaderText::encodeUnstructured_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("ascii unchanged") << "STOWBOX:my notes.txt:,5" << QByteArray("STOWBOX:my notes.txt:,5");
    QTest::newRow("only the word that needs it")
        << "STOWBOX:naïve file.txt:,17" << QByteArray("=?UTF-8?Q?STOWBOX:na=C3=AFve?= file.txt:,17");
    // The b needs no encoding, but a space between two encoded words vanishes on decoding. The
    // whole stretch from ä to ö therefore becomes one word, with its spaces written as
    // underscores.
    QTest::newRow("stretch between two words")
        << "a ä b ö c" << QByteArray("a =?UTF-8?Q?=C3=A4_b_=C3=B6?= c");
    QTest::newRow("line break encoded") << "a\r\nb" << QByteArray("=?UTF-8?Q?a=0D=0Ab?=");
    // Left plain, this text would be decoded to "x y" by the reader.
    QTest::newRow("look-alike encoded")
        << "x =?UTF-8?Q?y?=" << QByteArray("x =?UTF-8?Q?=3D=3FUTF-8=3FQ=3Fy=3F=3D?=");
    QTest::newRow("quote and backslash") << "ä\"\\" << QByteArray("=?UTF-8?Q?=C3=A4=22=5C?=");
}

void TestHeaderText::encodeUnstructured() {
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(EncodeUnstructured(text), encoded);
}

void TestHeaderText::encodedWordsStayShortAndWhole() {
    // 40 four-byte characters: every word must hold whole characters and stay within its length.
    const QString text = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(40) + QStringLiteral("ü");
    for (EncodedWordContext context : {EncodedWordContext::Text, EncodedWordContext::Phrase}) {
        // The frame of a word takes 12 characters, leaving 48 of the 60. Each four-byte character
        // needs 12, as in =F0=9F=98=80, so at most four fit and the text needs at least 11 words.
        const QByteArray encoded = EncodeWordsQ(text, context, 60);
        const QList<QByteArray> words = encoded.split(' ');
        QVERIFY(words.size() > 1);
        // Each word is decoded alone, since decoding them together would join a character cut in
        // two and hide the split.
        for (const QByteArray& word : words) {
            QVERIFY2(word.size() <= 60, word.constData());
            QVERIFY(word.startsWith("=?UTF-8?Q?") && word.endsWith("?="));
            QCOMPARE(DecodeHeaderText(word).contains(QChar::ReplacementCharacter), false);
        }
        QCOMPARE(DecodeHeaderText(encoded), text);
    }
}

void TestHeaderText::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("latin") << "STOWBOX:Grüße aus Köln_2024.txt:,123";
    QTest::newRow("cyrillic") << "STOWBOX:Отчёт за год.pdf:,5";
    QTest::newRow("chinese") << "STOWBOX:文件 名.txt:,7";
    QTest::newRow("controls") << "STOWBOX:a\tb\x7f\x01.txt:,1";
    QTest::newRow("specials") << "é = ? _ \" \\ ( ) , ; : < > @";
    QTest::newRow("double spaces") << "a  ä  b  ö  c";
    QTest::newRow("long") << QStringLiteral("ü").repeated(200);
}

void TestHeaderText::roundTrip() {
    QFETCH(QString, text);
    const QByteArray encoded = EncodeUnstructured(text);
    for (char c : encoded)
        QVERIFY(uchar(c) >= 32 && uchar(c) < 127);
    // Unfolding below removes only the line ends and keeps the space behind them. Where a fold
    // falls between two encoded words, decoding drops that space; mid(9) skips the field name,
    // colon and blank.
    const QByteArray folded = FoldHeaderLine("Subject: " + encoded);
    QByteArray unfolded = folded;
    unfolded.replace("\r\n", "");
    QCOMPARE(DecodeHeaderText(unfolded.mid(9)), text);
    QCOMPARE(DecodeHeaderText(EncodeWordsQ(text, EncodedWordContext::Phrase)), text);
}

void TestHeaderText::fold_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qsizetype>("commaBreaksFrom");
    QTest::addColumn<QByteArray>("folded");
    QTest::newRow("short unchanged") << QByteArray("Subject: a b c") << qsizetype(0)
                                     << QByteArray("Subject: a b c");
    QTest::newRow("exactly 78") << "Subject: " + QByteArray(69, 'x') << qsizetype(0)
                                << "Subject: " + QByteArray(69, 'x');
    // The b group ends at exactly 78 characters, so the break goes there and not at the earlier
    // space after the a group.
    QTest::newRow("last space that fits")
        << "Subject: " + QByteArray(58, 'a') + " " + QByteArray(10, 'b') + " " + QByteArray(10, 'c')
        << qsizetype(0)
        << "Subject: " + QByteArray(58, 'a') + " " + QByteArray(10, 'b') + "\r\n " + QByteArray(10, 'c');
    // The field name and 70 letters already make 79, so no break fits. The first one past the
    // limit is used, and all three spaces move to the next line.
    QTest::newRow("run of spaces kept on unfold")
        << "Subject: " + QByteArray(70, 'a') + "   " + QByteArray(10, 'b') << qsizetype(0)
        << "Subject: " + QByteArray(70, 'a') + "\r\n   " + QByteArray(10, 'b');
    QTest::newRow("no break point") << "Subject: " + QByteArray(100, 'a') << qsizetype(0)
                                    << "Subject: " + QByteArray(100, 'a');
    QTest::newRow("first break past the limit")
        << "Subject: " + QByteArray(80, 'a') + " " + QByteArray(5, 'b') + " c" << qsizetype(0)
        << "Subject: " + QByteArray(80, 'a') + "\r\n " + QByteArray(5, 'b') + " c";
    QTest::newRow("not after the field name")
        << "Subject: " + QByteArray(80, 'a') << qsizetype(0) << "Subject: " + QByteArray(80, 'a');
    // A break at a comma inserts a space that was not in the text, whereas a break at a space adds
    // nothing.
    QTest::newRow("comma allowed") << "Subject: " + QByteArray(70, 'a') + "," + QByteArray(10, 'b')
                                   << qsizetype(0)
                                   << "Subject: " + QByteArray(70, 'a') + ",\r\n " + QByteArray(10, 'b');
    // The comma is at offset 79, below 100, so it may not be used and the line of 90 characters
    // stays whole.
    QTest::newRow("comma before the allowed range")
        << "Subject: " + QByteArray(70, 'a') + "," + QByteArray(10, 'b') << qsizetype(100)
        << "Subject: " + QByteArray(70, 'a') + "," + QByteArray(10, 'b');
    QTest::newRow("inside quotes") << "From: \"" + QByteArray(40, 'a') + " " + QByteArray(40, 'b') +
                                          "\" <x@y>"
                                   << qsizetype(0)
                                   << "From: \"" + QByteArray(40, 'a') + " " + QByteArray(40, 'b') +
                                          "\"\r\n <x@y>";
    // The backslash keeps the second quote from ending the quoted text, so the space after it is
    // no break point. The first usable one stands before <x@y>.
    QTest::newRow("escaped quote inside quotes")
        << "From: \"a\\\" " + QByteArray(80, 'b') + "\" <x@y>" << qsizetype(0)
        << "From: \"a\\\" " + QByteArray(80, 'b') + "\"\r\n <x@y>";
}

void TestHeaderText::fold() {
    QFETCH(QByteArray, line);
    QFETCH(qsizetype, commaBreaksFrom);
    QFETCH(QByteArray, folded);
    const QByteArray result = FoldHeaderLine(line, commaBreaksFrom);
    QCOMPARE(result, folded);
}

void TestHeaderText::foldKeepsTextAndLength() {
    // Words of random length with single and double spaces: unfolding must give the line back, and
    // no line may run long while a break point was available. Comma breaks add a space by design.
    QRandomGenerator random(4711);
    // The generator has a fixed seed, so the 500 lines are the same on every run and a failure can
    // be repeated.
    for (int round = 0; round < 500; ++round) {
        QByteArray line = "Subject: STOWBOX:";
        const int words = random.bounded(1, 40);
        for (int w = 0; w < words; ++w) {
            line += QByteArray(random.bounded(1, 20), char('a' + w % 26));
            line += random.bounded(4) == 0 ? "  " : " ";
        }
        line += ":,123";
        // Passing the line's own length puts every comma before the allowed range. Breaks then
        // fall at spaces only, and unfolding gives an exact match.
        const QByteArray folded = FoldHeaderLine(line, line.size());
        QByteArray unfolded = folded;
        unfolded.replace("\r\n", "");
        QCOMPARE(unfolded, line);
        const QList<QByteArray> pieces = folded.split('\n');
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            const QByteArray piece = pieces[k].endsWith('\r') ? pieces[k].chopped(1) : pieces[k];
            // A piece over the limit passes only if it offered no space to break at. The 9
            // characters of the field name and the leading space of later pieces do not count.
            QVERIFY2(piece.size() <= FoldedLineLength || !piece.mid(k == 0 ? 9 : 1).contains(' '), folded);
            // Without a leading space the piece would be read as a new header field.
            if (k > 0)
                QVERIFY(piece.startsWith(' '));
        }
    }
}

QTEST_APPLESS_MAIN(TestHeaderText)
#include "tst_headertext.moc"
