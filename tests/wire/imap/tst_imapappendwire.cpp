// APPEND with streamed literals against a scripted server: the exact bytes for each kind of
// literal, several messages in one command, refusals, and an APPEND given up halfway.
#include "TScriptedPeer.h"
#include "storage/imap/EImapError.h"
#include "storage/imap/ImapAppend.h"
#include "storage/imap/TImapClient.h"

#include <QTest>

namespace {

// Logged in with these capabilities; the next tag is C3.
QString loggedIn(const QString& capabilities) {
    // S: lines are what the server sends and C: lines what it expects from the client. The text
    // ends after a line break, so a dialogue can be appended directly.
    return QStringLiteral(R"(
        S: * OK IMAP4rev1 ready
        C: C1 LOGIN "alice" "secret"
        S: C1 OK LOGIN completed
        C: C2 CAPABILITY
        S: * CAPABILITY IMAP4rev1 %1
        S: C2 OK done
    )")
        .arg(capabilities);
}

// The tag C4 fits only after exactly one command has followed the login; a test that sends none
// has to change the tag.
const QString Logout = QStringLiteral("C: C4 LOGOUT\nS: * BYE bye\nS: C4 OK done\nexpect-close\n");

// The bytes as a script's C= line writes them.
QString escaped(const QByteArray& bytes) {
    // Backslashes are doubled because the script would otherwise read them as the start of an
    // escape. This is also why the flag has one backslash in C: lines but two in C= lines. Other
    // bytes pass through as Latin-1 characters.
    QString out;
    for (const char c : bytes) {
        if (c == '\r')
            out += QLatin1String("\\r");
        else if (c == '\n')
            out += QLatin1String("\\n");
        else if (c == '\\')
            out += QLatin1String("\\\\");
        else
            out += QLatin1Char(c);
    }
    return out;
}

// The writer holds its own copy of the bytes, so it can run after the argument is gone. The size
// is what the client announces before the writer runs.
TImapAppendMessage messageOf(const QByteArray& bytes) {
    return {"(\\Seen)", bytes.size(), [bytes](QIODevice& out) { out.write(bytes); }};
}

// 18 bytes: 10 for the subject, 4 for the two line ends, 2 for the text and 2 for the last line
// end. The next one has 22 in the same way. The dialogues spell out these sizes, so a changed text
// needs changed scripts.
const QByteArray First = "Subject: x\r\n\r\nhi\r\n";
const QByteArray Second = "Subject: y\r\n\r\nsecond\r\n";

// Not derived from std::exception, so handlers for that type do not take it; the client has to let
// a foreign type through.
struct TCancelled {};

} // namespace

// Tests that need a server start a new peer and a new client for each run, so the tags begin at C1
// again.
class TestImapAppendWire : public QObject {
    Q_OBJECT

private slots:
    void literalsOnTheWire_data();
    void literalsOnTheWire();
    void givenUpMidLiteral_data();
    void givenUpMidLiteral();
    void severalWithoutMultiappendSendsNothing();
    void readsAppendLimit_data();
    void readsAppendLimit();
};

// Each dialogue covers the single APPEND under tag C3; login and logout are put around it by the
// test. The list of UIDs is empty wherever the server's reply carries no APPENDUID.
void TestImapAppendWire::literalsOnTheWire_data() {
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<QByteArrayList>("messages");
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<quint32>>("uids");

    // 5000 bytes lie above the 4096 up to which LITERAL- lets a client send without waiting.
    const QByteArray large(5000, 'a');
    // The client announces {18} and must hold the message back until the server's plus line. The
    // line end after the literal closes the command.
    QTest::newRow("synchronising literal")
        << "UIDPLUS" << QByteArrayList{First}
        << QStringLiteral("C: C3 APPEND \"_SB/a b\" (\\Seen) {18}\nS: + go ahead\nC= %1\\r\\n\n"
                          "S: C3 OK [APPENDUID 1700000000 12] done")
               .arg(escaped(First))
        << true << QList<quint32>{12};
    // The plus sign in {18+} says that the bytes follow at once, so the script has no go-ahead and
    // expects the command in one piece.
    QTest::newRow("LITERAL+ does not wait")
        << "LITERAL+ UIDPLUS" << QByteArrayList{First}
        << QStringLiteral("C= C3 APPEND \"_SB/a b\" (\\\\Seen) {18+}\\r\\n%1\\r\\n\n"
                          "S: C3 OK [APPENDUID 1700000000 13] done")
               .arg(escaped(First))
        << true << QList<quint32>{13};
    QTest::newRow("LITERAL- small does not wait")
        << "LITERAL-" << QByteArrayList{First}
        << QStringLiteral("C= C3 APPEND \"_SB/a b\" (\\\\Seen) {18+}\\r\\n%1\\r\\n\nS: C3 OK done")
               .arg(escaped(First))
        << true << QList<quint32>{};
    // Too large for LITERAL-, so the announcement has no plus sign and the client waits again.
    QTest::newRow("LITERAL- above 4096 bytes waits")
        << "LITERAL-" << QByteArrayList{large}
        << QStringLiteral(
               "C: C3 APPEND \"_SB/a b\" (\\Seen) {5000}\nS: + go ahead\nC= %1\\r\\n\nS: C3 OK done")
               .arg(QString::fromLatin1(large))
        << true << QList<quint32>{};
    // The flags and size of the second message follow the last byte of the first after a space,
    // still within the same command, and its literal needs a go-ahead of its own. The range 7:8 is
    // expanded to 7 and 8.
    QTest::newRow("MULTIAPPEND, synchronising")
        << "MULTIAPPEND UIDPLUS" << QByteArrayList{First, Second}
        << QStringLiteral("C: C3 APPEND \"_SB/a b\" (\\Seen) {18}\nS: + go ahead\n"
                          "C= %1 (\\\\Seen) {22}\\r\\n\nS: + go ahead\nC= %2\\r\\n\n"
                          "S: C3 OK [APPENDUID 1700000000 7:8] done")
               .arg(escaped(First), escaped(Second))
        << true << QList<quint32>{7, 8};
    // Both messages go out without a pause. The UIDs 9,11 leave a gap, so they must be read as a
    // list and not as a first and last number.
    QTest::newRow("MULTIAPPEND with LITERAL+")
        << "MULTIAPPEND LITERAL+ UIDPLUS" << QByteArrayList{First, Second}
        << QStringLiteral("C= C3 APPEND \"_SB/a b\" (\\\\Seen) {18+}\\r\\n%1 (\\\\Seen) {22+}\\r\\n%2\\r\\n\n"
                          "S: C3 OK [APPENDUID 1700000000 9,11] done")
               .arg(escaped(First), escaped(Second))
        << true << QList<quint32>{9, 11};
    // The refusal takes the place of the go-ahead, so no message byte may be sent; the next thing
    // the script expects is the logout.
    QTest::newRow("NO before the literal")
        << "UIDPLUS" << QByteArrayList{First}
        << QStringLiteral("C: C3 APPEND \"_SB/a b\" (\\Seen) {18}\nS: C3 NO [TOOBIG] message too large")
        << false << QList<quint32>{};
    // The first message has been sent in full, but the one command covers both, so its refusal
    // leaves no UIDs at all.
    QTest::newRow("NO before the second literal")
        << "MULTIAPPEND" << QByteArrayList{First, Second}
        << QStringLiteral("C: C3 APPEND \"_SB/a b\" (\\Seen) {18}\nS: + go ahead\n"
                          "C= %1 (\\\\Seen) {22}\\r\\n\nS: C3 NO [OVERQUOTA] quota exceeded")
               .arg(escaped(First))
        << false << QList<quint32>{};
    // By the time the refusal can arrive the literal is already out, so the client has to finish
    // the command and then read the NO.
    QTest::newRow("NO after a LITERAL+ literal")
        << "LITERAL+" << QByteArrayList{First}
        << QStringLiteral(
               "C= C3 APPEND \"_SB/a b\" (\\\\Seen) {18+}\\r\\n%1\\r\\n\nS: C3 NO [TOOBIG] too large")
               .arg(escaped(First))
        << false << QList<quint32>{};
    // A size of zero still goes through announcement and go-ahead. The bare C: line is the line
    // end that closes the command.
    QTest::newRow("an empty message")
        << "UIDPLUS" << QByteArrayList{QByteArray()}
        << QStringLiteral("C: C3 APPEND \"_SB/a b\" (\\Seen) {0}\nS: + go ahead\nC:\nS: C3 OK done") << true
        << QList<quint32>{};
}

void TestImapAppendWire::literalsOnTheWire() {
    QFETCH(QString, capabilities);
    QFETCH(QByteArrayList, messages);
    QFETCH(QString, dialogue);
    QFETCH(bool, ok);
    QFETCH(QList<quint32>, uids);

    TScriptedPeer peer(loggedIn(capabilities) + dialogue + "\n" + Logout);
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        QList<TImapAppendMessage> appended;
        qint64 total = 0;
        for (const QByteArray& bytes : messages) {
            appended << messageOf(bytes);
            total += bytes.size();
        }
        // Overwritten by each report, so it ends up as the last one. Reports count across all
        // messages: for the two of 18 and 22 bytes the final value is 40.
        qint64 reported = 0;
        const TImapResult result =
            imap.appendMessages("_SB/a b", appended, [&](qint64 sent) { reported = sent; });
        QCOMPARE(result.ok(), ok);
        QCOMPARE(AppendedUids(result), uids);
        // A refusal before a literal leaves the connection usable.
        QCOMPARE(imap.state(), TImapClient::State::Authenticated);
        // A refused command may stop before all bytes are sent, so the total is checked only on
        // success.
        if (ok)
            QCOMPARE(reported, total);
        // Sends the LOGOUT that the end of the script waits for, so it has to come before the peer
        // is asked for its result.
        imap.close();
    } catch (const std::exception& e) {
        // Adds the peer's view, since an error in the client is often the result of a line the
        // script did not expect.
        QFAIL(qPrintable(QString::fromUtf8(e.what()) + "\npeer: " + peer.finish().join('\n')));
    }
    const QStringList failures = peer.finish();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n') + "\nreceived:\n" + peer.received()));
}

// A cancel from the progress report, a writer that fails, or one that delivers too few or too many
// bytes: the client closes the connection before the literal is complete, so the server cannot
// store a partial message, and the original error reaches the caller.
void TestImapAppendWire::givenUpMidLiteral_data() {
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<QString>("how");
    // Four ways of giving up, each with and without waiting for the go-ahead, make eight rows.
    for (const char* capabilities : {"UIDPLUS", "LITERAL+"}) {
        for (const char* how : {"cancel", "writer fails", "too short", "too long"})
            QTest::addRow("%s, %s", how, capabilities) << capabilities << how;
    }
}

void TestImapAppendWire::givenUpMidLiteral() {
    QFETCH(QString, capabilities);
    QFETCH(QString, how);
    // 307200 bytes, the number written out in the scripts below.
    constexpr qint64 Size = 300 * 1024;
    const bool plus = capabilities.contains("LITERAL+");
    // The C~ line is a pattern, hence the escaped braces and plus sign. No flags are passed, so
    // the size follows the mailbox name directly.
    const QString head = plus ? QStringLiteral("C~ C3 APPEND \"_SB\" \\{307200\\+\\}\n")
                              : QStringLiteral("C: C3 APPEND \"_SB\" {307200}\nS: + go ahead\n");
    // No logout at the end: the connection is expected to break off while the literal is under
    // way.
    TScriptedPeer peer(loggedIn(capabilities) + head + "data-dropped\n");
    TImapClient imap;
    imap.setEndpoint(peer.endpoint());
    QVERIFY(imap.connectAndLogin("alice", "secret"));
    const QByteArray piece(100 * 1024, 'x');
    TImapAppendMessage message{{}, Size, [&](QIODevice& out) {
                                   // Pieces of 102400 bytes: two give 204800 and fall short, three
                                   // give exactly 307200, and four would give 409600.
                                   const int pieces = how == "too short" ? 2 : how == "too long" ? 4 : 3;
                                   for (int i = 0; i < pieces; ++i) {
                                       if (out.write(piece) != piece.size())
                                           return; // the client keeps the reason
                                       // Thrown after the second piece, with 102400 bytes of the
                                       // announced size still owed.
                                       if (i == 1 && how == "writer fails")
                                           throw std::runtime_error("disk gone");
                                   }
                               }};
    auto progress = [&](qint64 sent) {
        // Waits for a report above zero, so the cancel falls inside the literal and not before it.
        if (how == "cancel" && sent > 0)
            throw TCancelled();
    };
    // Stays empty if nothing is thrown, which then fails the checks at the end.
    QString caught;
    try {
        imap.appendMessages("_SB", {message}, progress);
    } catch (const TCancelled&) {
        caught = "cancel";
    } catch (const EImapError& e) {
        caught = QString::fromUtf8(e.what());
    } catch (const std::runtime_error& e) {
        caught = QString::fromUtf8(e.what());
    }
    // The server is still counting bytes of the literal, so a further command on this connection
    // would be taken as message text.
    QCOMPARE(imap.state(), TImapClient::State::Dropped);
    const QStringList failures = peer.finish();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    // The literal never completed.
    const QByteArray received = peer.received();
    // Includes the line end, so whatever follows it in the received bytes belongs to the literal.
    const QByteArray announcement = plus ? "{307200+}\r\n" : "{307200}\r\n";
    const qsizetype literalStart = received.indexOf(announcement);
    QVERIFY(literalStart > 0);
    // Holds for the writer with too many bytes as well: the client must notice the excess before
    // it has sent the full 307200.
    QVERIFY(received.size() - literalStart - announcement.size() < Size);
    if (how == "cancel")
        QCOMPARE(caught, QStringLiteral("cancel"));
    else if (how == "writer fails")
        QCOMPARE(caught, QStringLiteral("disk gone"));
    else if (how == "too short")
        QVERIFY2(caught.contains("delivered only 204800"), qPrintable(caught));
    else
        QVERIFY2(caught.contains("grew past"), qPrintable(caught));
}

// LITERAL+ spares the waiting but does not allow several messages in one command. The script has
// no APPEND, so sending even the start of one would show up as a failure of the peer.
void TestImapAppendWire::severalWithoutMultiappendSendsNothing() {
    // The logout takes tag C3 because the refused call must not use one up. The text is copied
    // first, as replace changes the string it is called on.
    TScriptedPeer peer(loggedIn("UIDPLUS LITERAL+") + QString(Logout).replace("C4", "C3"));
    TImapClient imap;
    imap.setEndpoint(peer.endpoint());
    QVERIFY(imap.connectAndLogin("alice", "secret"));
    QVERIFY_THROWS_EXCEPTION(EImapError, imap.appendMessages("_SB", {messageOf(First), messageOf(Second)}));
    imap.close();
    const QStringList failures = peer.finish();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
}

void TestImapAppendWire::readsAppendLimit_data() {
    QTest::addColumn<QByteArrayList>("capabilities");
    QTest::addColumn<qint64>("limit"); // -1: none
    QTest::newRow("none") << QByteArrayList{"IMAP4REV1", "UIDPLUS"} << qint64(-1);
    QTest::newRow("stated") << QByteArrayList{"IMAP4REV1", "APPENDLIMIT=35882577"} << qint64(35882577);
    // The bare name says that limits exist but differ by mailbox, so there is no general number to
    // return.
    QTest::newRow("per mailbox only") << QByteArrayList{"APPENDLIMIT"} << qint64(-1);
    QTest::newRow("not a number") << QByteArrayList{"APPENDLIMIT=lots"} << qint64(-1);
    // This is 2 to the power of 33 and does not fit in 32 bits, so the limit has to be read as a
    // 64-bit number.
    QTest::newRow("above 4 GiB") << QByteArrayList{"APPENDLIMIT=8589934592"} << qint64(8589934592);
}

void TestImapAppendWire::readsAppendLimit() {
    QFETCH(QByteArrayList, capabilities);
    QFETCH(qint64, limit);
    const std::optional<qint64> got = AppendLimit(capabilities);
    // A missing limit is turned into -1 so that both cases fit into one column.
    QCOMPARE(got.value_or(-1), limit);
}

QTEST_GUILESS_MAIN(TestImapAppendWire)
#include "tst_imapappendwire.moc"
