// Command building: strings quoted or sent as literals, raw tokens checked, secrets redacted.
#include "storage/imap/TImapCommand.h"

#include <QTest>

#include <stdexcept>

// Lets whole commands travel as table values; renders() supplies the tag T1.
Q_DECLARE_METATYPE(TImapCommand)

class TestImapCommand : public QObject {
    Q_OBJECT

private slots:
    void renders_data();
    void renders();
    void refusesUnsafeTokens_data();
    void refusesUnsafeTokens();
};

// wire is what goes to the server, one entry per segment with its CRLF; traced is the same segment
// without that CRLF and with secrets masked.
void TestImapCommand::renders_data() {
    QTest::addColumn<TImapCommand>("command");
    QTest::addColumn<QByteArrayList>("wire");
    QTest::addColumn<QByteArrayList>("traced");

    QTest::newRow("atoms") << TImapCommand("UID FETCH").atom("1:*").atom("(UID FLAGS)")
                           << QByteArrayList({"T1 UID FETCH 1:* (UID FLAGS)\r\n"})
                           << QByteArrayList({"T1 UID FETCH 1:* (UID FLAGS)"});
    QTest::newRow("quoted with escapes") << TImapCommand("SEARCH").atom("SUBJECT").string("a \"b\" \\c")
                                         << QByteArrayList({"T1 SEARCH SUBJECT \"a \\\"b\\\" \\\\c\"\r\n"})
                                         << QByteArrayList({"T1 SEARCH SUBJECT \"a \\\"b\\\" \\\\c\""});
    QTest::newRow("empty string") << TImapCommand("SELECT").string("")
                                  << QByteArrayList({"T1 SELECT \"\"\r\n"})
                                  << QByteArrayList({"T1 SELECT \"\""});
    // The count is in bytes: the accented letter takes two in UTF-8, so the word makes 5. What
    // follows the literal goes into the literal's own segment.
    QTest::newRow("8-bit string as a literal")
        << TImapCommand("SEARCH")
               .atom("CHARSET")
               .atom("UTF-8")
               .atom("SUBJECT")
               .string("caf\xc3\xa9")
               .atom("ALL")
        << QByteArrayList({"T1 SEARCH CHARSET UTF-8 SUBJECT {5}\r\n", "caf\xc3\xa9 ALL\r\n"})
        << QByteArrayList({"T1 SEARCH CHARSET UTF-8 SUBJECT {5}", "caf\xc3\xa9 ALL"});
    QTest::newRow("NUL as a literal") << TImapCommand("X").string(QByteArray("a\0b", 3))
                                      << QByteArrayList({"T1 X {3}\r\n", QByteArray("a\0b\r\n", 5)})
                                      << QByteArrayList({"T1 X {3}", QByteArray("a\0b", 3)});
    // The 7 bytes of the second secret include its own CR LF, and the command's CRLF comes after
    // them. The trace masks the count too, so the secret's length does not show.
    QTest::newRow("secrets") << TImapCommand("LOGIN").string("alice", true).string("p\xc3\xa4ss\r\n", true)
                             << QByteArrayList({"T1 LOGIN \"alice\" {7}\r\n", "p\xc3\xa4ss\r\n\r\n"})
                             << QByteArrayList({"T1 LOGIN *** {***}", "***"});
    // The second literal is announced at the end of the segment that carries the first, so two
    // literals make three segments.
    QTest::newRow("two literals") << TImapCommand("RENAME").string("a\nb").string("c\nd")
                                  << QByteArrayList({"T1 RENAME {3}\r\n", "a\nb {3}\r\n", "c\nd\r\n"})
                                  << QByteArrayList({"T1 RENAME {3}", "a\nb {3}", "c\nd"});
    // Two encodings stack up: modified UTF-7 writes the umlaut as &AOQ- and the ampersand as &-,
    // then quoting escapes the double quote.
    QTest::newRow("mailbox in modified UTF-7")
        << TImapCommand("CREATE").mailbox(QString::fromUtf8("_SB/\xc3\xa4&\""))
        << QByteArrayList({"T1 CREATE \"_SB/&AOQ-&-\\\"\"\r\n"})
        << QByteArrayList({"T1 CREATE \"_SB/&AOQ-&-\\\"\""});
    // The first pattern stays bare; the space in the second makes it need quotes. The wildcards
    // are left as they are in both.
    QTest::newRow("list patterns") << TImapCommand("LIST").string("").listPattern("_SB/%").listPattern("a b*")
                                   << QByteArrayList({"T1 LIST \"\" _SB/% \"a b*\"\r\n"})
                                   << QByteArrayList({"T1 LIST \"\" _SB/% \"a b*\""});
    QTest::newRow("appended criteria")
        << TImapCommand("SEARCH").append(TImapCommand().atom("UNDELETED"))
        << QByteArrayList({"T1 SEARCH UNDELETED\r\n"}) << QByteArrayList({"T1 SEARCH UNDELETED"});
}

void TestImapCommand::renders() {
    QFETCH(TImapCommand, command);
    QFETCH(QByteArrayList, wire);
    QFETCH(QByteArrayList, traced);
    const QList<TImapCommand::Segment> segments = command.render("T1");
    QByteArrayList gotWire, gotTraced;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        gotWire << segments[i].wire;
        gotTraced << segments[i].traced;
        // A segment that ends by announcing a literal has to wait for the server's go-ahead before
        // the next is sent; the last one has nothing after it.
        QCOMPARE(segments[i].awaitsContinuation, i + 1 < segments.size());
    }
    QCOMPARE(gotWire, wire);
    QCOMPARE(gotTraced, traced);
}

void TestImapCommand::refusesUnsafeTokens_data() {
    QTest::addColumn<QByteArray>("token");
    // Sent raw, the CRLF would end this command and start a second one.
    QTest::newRow("CRLF") << QByteArray("1\r\nC9 DELETE INBOX");
    QTest::newRow("LF") << QByteArray("1\n");
    QTest::newRow("NUL") << QByteArray("1\0", 2);
    QTest::newRow("8-bit") << QByteArray("\xc3\xa4");
    // string() can write an empty value as a pair of quotes; a bare token has no such form.
    QTest::newRow("empty") << QByteArray();
}

void TestImapCommand::refusesUnsafeTokens() {
    QFETCH(QByteArray, token);
    // The throw comes while the command is being built; render is not involved.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, TImapCommand("FETCH").atom(token));
}

QTEST_GUILESS_MAIN(TestImapCommand)
#include "tst_imapcommand.moc"
