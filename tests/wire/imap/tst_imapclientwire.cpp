// The IMAP client against a scripted server on 127.0.0.1: each row is a dialogue.
#include "TMemoryConnection.h"
#include "TRecordingBodySink.h"
#include "TScriptedPeer.h"
#include "storage/imap/EImapError.h"
#include "storage/imap/TImapClient.h"
#include "storage/net/EConnectionError.h"

#include <QTest>
#include <QThread>

#include <thread>

namespace {

// Logged in with CAPABILITY answered; the next tag is C3.
const QString LoggedIn = QStringLiteral(R"(
    S: * OK IMAP4rev1 ready
    C: C1 LOGIN "alice" "secret"
    S: C1 OK LOGIN completed
    C: C2 CAPABILITY
    S: * CAPABILITY IMAP4rev1 UIDPLUS MOVE
    S: C2 OK done
)");

// Logged in and INBOX selected; the next tag is C4.
const QString Selected = LoggedIn + QStringLiteral(R"(
    C: C3 SELECT "INBOX"
    S: * 3 EXISTS
    S: * OK [UIDVALIDITY 1700000000] UIDs valid
    S: C3 OK [READ-WRITE] SELECT completed
)");

// The number is that of the next tag the client should use, and arg() puts it into both %1 places.
// Appending logout(3) to a script therefore also checks that exactly two tagged commands went out
// before close(): an extra or missing command would shift the tag and break the dialogue.
QString logout(int tag) {
    return QStringLiteral("C: C%1 LOGOUT\nS: * BYE logging out\nS: C%1 OK LOGOUT completed\nexpect-close\n")
        .arg(tag);
}

// The full text that stateErrorsBeforeSending() compares with what(), so a change of wording in
// the client has to be made here too. For a dropped connection the state name is empty and the
// text ends in "state: .".
QString stateError(const QString& state) {
    return QStringLiteral("Unable to execute command, wrong connection state;Current connection state: %1.")
        .arg(state);
}

// Reports an exception together with what the peer saw, instead of aborting the test run.
#define CATCH_WITH_PEER(peer)                                                                                \
    catch (const std::exception& e) {                                                                        \
        QFAIL(qPrintable(QString::fromUtf8(e.what()) + "\npeer: " + (peer).finish().join('\n')));            \
    }

// QVERIFY2 returns from the enclosing function when it fails, so this belongs directly in a test
// function, not in a helper. It comes after the client has closed or lost its connection, because
// the scripts go on to the LOGOUT or the closing of the socket. finish() is called once and its
// list kept, since both the condition and the message need it.
#define VERIFY_PEER(peer)                                                                                    \
    do {                                                                                                     \
        const QStringList failures = (peer).finish();                                                        \
        QVERIFY2(failures.isEmpty(),                                                                         \
                 qPrintable(failures.join('\n') + "\nreceived:\n" + QString::fromUtf8((peer).received())));  \
    } while (false)

// Runs one command of the client by name, so that tables can say which one a row exercises.
TImapResult runNamed(TImapClient& imap, const QString& name, TRecordingBodySink& sink) {
    // The search key shared by "search" and "uid search". On the wire it reads UNDELETED SUBJECT
    // "STOWBOX": atoms go out bare and the string is quoted, which is what the scripts of both
    // commands expect.
    TImapCommand subject;
    subject.atom("UNDELETED").atom("SUBJECT").string("STOWBOX");
    if (name == "select")
        return imap.select("_SB");
    if (name == "select empty")
        return imap.select("");
    if (name == "create")
        return imap.create("_SB/a \"b\" \\c");
    // The literal is split after \x9c because a hex escape takes as many hex digits as follow it:
    // the "be" of "bersicht" would otherwise become part of the escape.
    if (name == "create non-ascii")
        return imap.create(QString::fromUtf8("_SB/\xc3\x9c"
                                             "bersicht \xf0\x9f\x98\x80"));
    if (name == "delete")
        return imap.deleteMailbox("_SB/old");
    if (name == "rename")
        return imap.rename("_SB/a", "_SB/b c");
    if (name == "list")
        return imap.list("", "*");
    if (name == "list quoted pattern")
        return imap.list("_SB", "a b/%");
    if (name == "search")
        return imap.search(subject);
    // The é takes two bytes in UTF-8, so the string is five bytes long and goes out as the literal
    // {5}. The charset passed as the second argument appears as CHARSET UTF-8 ahead of the keys.
    if (name == "search charset literal")
        return imap.search(TImapCommand().atom("SUBJECT").string(QByteArray("caf\xc3\xa9")), "UTF-8");
    // A quoted string cannot contain CR or LF, so this value has to go out as a literal of four
    // bytes: a, CR, LF, b.
    if (name == "search with CRLF")
        return imap.search(TImapCommand().atom("SUBJECT").string("a\r\nb"));
    if (name == "uid search")
        return imap.uidSearch(subject);
    if (name == "fetch")
        return imap.fetch("1:3", "(UID RFC822.HEADER BODYSTRUCTURE)");
    if (name == "uid fetch")
        return imap.uidFetch("7,9", "(UID FLAGS)");
    if (name == "fetch body")
        return imap.fetchBody("1", "2", sink);
    // The two flags select the UID form and the peek form: the command becomes UID FETCH 7
    // (BODY.PEEK[1.2]). With both left at their defaults, as in "fetch body", it is FETCH 1
    // (BODY[2]).
    if (name == "uid fetch body peek")
        return imap.fetchBody("7", "1.2", sink, true, true);
    if (name == "copy")
        return imap.copy("2", "_SB/dest");
    if (name == "uid copy")
        return imap.uidCopy("7:9", "_SB/dest");
    if (name == "store")
        return imap.store("3,7", "+FLAGS.SILENT", "(\\Deleted)");
    if (name == "uid store")
        return imap.uidStore("7", "+FLAGS.SILENT", "(\\Deleted)");
    if (name == "uid move")
        return imap.uidMove("7", QString::fromUtf8("_SB/\xc3\xa4"));
    if (name == "uid expunge")
        return imap.uidExpunge("7");
    if (name == "append")
        return imap.append("_SB", "(\\Seen)", "Subject: x\r\n\r\nhi\r\n");
    if (name == "noop")
        return imap.noop();
    if (name == "login")
        return imap.login("alice", "secret");
    // Goes through the general entry point, where the caller names the state the command needs
    // instead of a dedicated method knowing it.
    if (name == "execute")
        return imap.execute(TImapCommand("STATUS").mailbox("_SB").atom("(MESSAGES)"),
                            TImapClient::Needs::Authenticated);
    // A name missing from the chain is a mistake in a test table, so the run aborts here. qFatal()
    // does not return, which is why no result follows.
    qFatal("unknown command %s", qPrintable(name));
}

// Renders the trace with the same C: and S: prefixes as the scripts, so that an expected trace can
// be read next to its dialogue.
QStringList traceLines(QList<std::pair<TImapClient::Direction, QByteArray>> trace) {
    QStringList out;
    for (const auto& [direction, line] : trace)
        out << (direction == TImapClient::Direction::Sent ? "C: " : "S: ") + QString::fromUtf8(line);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the same name plus _data first
// to fill the table of rows. The class has no fields: a test function creates its own peer and
// client, so no connection, tag count or selected mailbox carries over from one row to the next. A
// new table needs its _data slot declared here as well, or the test finds no columns to fetch.
class TestImapClientWire : public QObject {
    Q_OBJECT

private slots:
    void connectsAndLogsIn_data();
    void connectsAndLogsIn();
    void takesCapabilitiesFromTheLogin_data();
    void takesCapabilitiesFromTheLogin();
    void greetingFailures_data();
    void greetingFailures();
    void restartsTagsAfterEachGreeting();
    void stateErrorsBeforeSending_data();
    void stateErrorsBeforeSending();
    void failuresDropTheConnection_data();
    void failuresDropTheConnection();
    void commandsOnTheWire_data();
    void commandsOnTheWire();
    void keepsSelectState();
    void returnsTypedResults();
    void streamsABodyOverTheSocket();
    void bodySectionsReachTheSinkAsSent_data();
    void bodySectionsReachTheSinkAsSent();
    void tracesWithLoginRedacted_data();
    void tracesWithLoginRedacted();
    void runsOnAThreadWithoutEventLoop();
    void idleEndsOnNewMessagesOrTime_data();
    void idleEndsOnNewMessagesOrTime();
    void foldsOrDropsUnaskedReplies_data();
    void foldsOrDropsUnaskedReplies();
    void boundsWhatACommandKeeps_data();
    void boundsWhatACommandKeeps();
    void readsSearchResults_data();
    void readsSearchResults();
    void acceptsMessagesAnnouncedAfterTheSearch();
    void givesUpOnADrippingServer();
    void givesUpOnTrickles_data();
    void givesUpOnTrickles();
    void refusesRepliesBeyondWhatWasAsked_data();
    void refusesRepliesBeyondWhatWasAsked();
};

// The loginText column is compared with loginResult() after the CAPABILITY exchange has finished,
// so it also checks that the later reply does not replace the one to LOGIN. It includes a response
// code in brackets where the server sent one.
void TestImapClientWire::connectsAndLogsIn_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<QByteArray>("loginText");

    QTest::newRow("greeting OK") << LoggedIn + logout(3) << "alice"
                                 << "secret" << true << QByteArray("LOGIN completed");
    // PREAUTH means the server already regards the connection as logged in. No LOGIN goes out, the
    // user and password of the row stay unused, CAPABILITY takes tag C1 and the login result has
    // an empty text.
    QTest::newRow("greeting PREAUTH") << R"(
        S: * PREAUTH IMAP4rev1 logged in as alice
        C: C1 CAPABILITY
        S: * CAPABILITY IMAP4rev1 UIDPLUS MOVE
        S: C1 OK done
    )" + logout(2) << "alice"
                                      << "secret" << true << QByteArray();
    // Inside a quoted string the quote and the backslash need a backslash before them, while a
    // space needs nothing. The eight characters p w"d\x without their escapes become "p w\"d\\x"
    // on the wire.
    QTest::newRow("password with space, quote and backslash") << R"(
        S: * OK ready
        C: C1 LOGIN "alice" "p w\"d\\x"
        S: C1 OK welcome
        C: C2 CAPABILITY
        S: C2 OK done
    )" + logout(3) << "alice"
                                                              << "p w\"d\\x" << true << QByteArray("welcome");
    // Literal lengths count bytes, not characters: the password has eight characters, two of which
    // take two bytes in UTF-8, which gives {10}. The client has to wait for the + line before it
    // sends them.
    QTest::newRow("8-bit password as a literal") << QString::fromUtf8(R"(
        S: * OK ready
        C: C1 LOGIN "alice" {10}
        S: + ready for literal
        C: pässwörd
        S: C1 OK welcome
        C: C2 CAPABILITY
        S: C2 OK done
    )") + logout(3) << "alice" << QString::fromUtf8("p\xc3\xa4ssw\xc3\xb6rd")
                                                 << true << QByteArray("welcome");
    // The peer matches line by line, so the CR LF inside the four-byte literal splits it over two
    // C: lines. The line break after b is the end of the command and is not counted in {4}.
    QTest::newRow("CR LF in the password as a literal") << R"(
        S: * OK ready
        C: C1 LOGIN "alice" {4}
        S: +
        C: a
        C: b
        S: C1 OK welcome
        C: C2 CAPABILITY
        S: C2 OK done
    )" + logout(3) << "alice"
                                                        << "a\r\nb" << true << QByteArray("welcome");
    // After a literal the command goes on in the same line: the five bytes of the name are
    // followed by a space and the quoted password. Only the argument that needs a literal becomes
    // one.
    QTest::newRow("user as a literal, password quoted") << QString::fromUtf8(R"(
        S: * OK ready
        C: C1 LOGIN {5}
        S: + go ahead
        C: jörg "x\"y"
        S: C1 OK welcome
        C: C2 CAPABILITY
        S: C2 OK done
    )") + logout(3) << QString::fromUtf8("j\xc3\xb6rg") << "x\"y"
                                                        << true << QByteArray("welcome");
    // A refused LOGIN is an answer and not an error: connectAndLogin() returns false, the
    // connection stays open, CAPABILITY is still asked for, and close() still logs out in the
    // usual way.
    QTest::newRow("LOGIN refused") << R"(
        S: * OK ready
        C: C1 LOGIN "alice" "wrong"
        S: C1 NO [AUTHENTICATIONFAILED] Authentication failed.
        C: C2 CAPABILITY
        S: C2 OK done
    )" + logout(3) << "alice"
                                   << "wrong" << false
                                   << QByteArray("[AUTHENTICATIONFAILED] Authentication failed.");
    // The server may answer the announcement {4} with a tagged BAD instead of +. The bytes must
    // then not be sent, or the server would read them as new commands. The script proves it, as
    // the next line it accepts is C2 CAPABILITY.
    QTest::newRow("literal refused before it is sent") << R"(
        S: * OK ready
        C: C1 LOGIN "alice" {4}
        S: C1 BAD [TOOBIG] no literals here
        C: C2 CAPABILITY
        S: C2 OK done
    )" + logout(3) << "alice"
                                                       << "a\r\nb" << false
                                                       << QByteArray("[TOOBIG] no literals here");
}

void TestImapClientWire::connectsAndLogsIn() {
    QFETCH(QString, script);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, authenticated);
    QFETCH(QByteArray, loginText);

    // The script has to be listening before the client can have an endpoint, so the peer is
    // created first. It also outlives the client, which is destroyed at the end of the try block.
    TScriptedPeer peer(script);
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        QCOMPARE(imap.connectAndLogin(user, password), authenticated);
        QCOMPARE(imap.state(),
                 authenticated ? TImapClient::State::Authenticated : TImapClient::State::NotAuthenticated);
        QCOMPARE(imap.loginResult().text(), loginText);
        QVERIFY(imap.isConnected());
        // close() sends the LOGOUT that the script waits for. The state after it is
        // NotAuthenticated whether or not the login had succeeded.
        imap.close();
        QCOMPARE(imap.state(), TImapClient::State::NotAuthenticated);
        QVERIFY(!imap.isConnected());
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

// RFC 3501 section 7.1: capabilities that come with the tagged OK of LOGIN are the ones after the
// login, and the client does not ask again; those of the greeting alone are not.
void TestImapClientWire::takesCapabilitiesFromTheLogin_data() {
    // The move column tells which list of capabilities won. The rows place MOVE in one reply and
    // leave it out of another where two lists compete, so a client that merged them or kept the
    // earlier one would be caught.
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("move");

    // logout(2) follows directly on the LOGIN with tag C1: a CAPABILITY command in between would
    // take C2 and fail the script.
    QTest::newRow("with the OK of LOGIN") << R"(
        S: * OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready
        C: C1 LOGIN "alice" "secret"
        S: C1 OK [CAPABILITY IMAP4rev1 UIDPLUS MOVE] Logged in
    )" + logout(2) << true;
    // MOVE is in the greeting but not in the answer to CAPABILITY, so the expected value is false:
    // the later list replaces the earlier one instead of adding to it.
    QTest::newRow("with the greeting only") << R"(
        S: * OK [CAPABILITY IMAP4rev1 MOVE AUTH=PLAIN] ready
        C: C1 LOGIN "alice" "secret"
        S: C1 OK Logged in
        C: C2 CAPABILITY
        S: * CAPABILITY IMAP4rev1 UIDPLUS
        S: C2 OK done
    )" + logout(3) << false;
    // A capability code in a NO does not count as the list after a login. The client asks, and the
    // answer, which has no MOVE, decides.
    QTest::newRow("with a refusal") << R"(
        S: * OK ready
        C: C1 LOGIN "alice" "secret"
        S: C1 NO [CAPABILITY IMAP4rev1 MOVE] not you
        C: C2 CAPABILITY
        S: * CAPABILITY IMAP4rev1
        S: C2 OK done
    )" + logout(3) << false;
}

void TestImapClientWire::takesCapabilitiesFromTheLogin() {
    QFETCH(QString, script);
    QFETCH(bool, move);

    TScriptedPeer peer(script);
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        // The return value is left alone because one row refuses the login. The capabilities are
        // checked in the same way there.
        imap.connectAndLogin("alice", "secret");
        QCOMPARE(imap.hasCapability("MOVE"), move);
        // Two rows name AUTH=PLAIN in the greeting and none names it later, so finding it here
        // would mean that the greeting's list had survived the login.
        QVERIFY(!imap.hasCapability("AUTH=PLAIN"));
        imap.close();
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

// The error column is a part of the expected message, not the whole of it. The rows differ in
// where the exchange fails: a refusal, a line outside the grammar, a valid line of the wrong kind,
// a closed socket, and no bytes at all.
void TestImapClientWire::greetingFailures_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("readTimeout");
    QTest::addColumn<QString>("error");

    QTest::newRow("BYE greeting") << "S: * BYE Too many connections\nexpect-close" << 5
                                  << "refused the connection: Too many connections";
    QTest::newRow("not IMAP") << "S: HTTP/1.1 400 Bad Request\nexpect-close" << 5
                              << "(a tagged response must be OK, NO or BAD): \"HTTP/1.1 400 Bad Request\"";
    QTest::newRow("tagged greeting") << "S: C1 OK hello\nexpect-close" << 5
                                     << "(expected a greeting): \"C1 OK hello\"";
    QTest::newRow("closed without greeting") << "close" << 5 << "closed the connection";
    // The time-out of one second keeps the row short, and it also appears in the expected text.
    // The other rows end as soon as the server's line or the close arrives, so their five seconds
    // are not used up.
    QTest::newRow("silent server") << "silent" << 1 << "did not answer within 1 seconds";
}

void TestImapClientWire::greetingFailures() {
    QFETCH(QString, script);
    QFETCH(int, readTimeout);
    QFETCH(QString, error);

    TScriptedPeer peer(script);
    TEndpoint endpoint = peer.endpoint();
    endpoint.readTimeoutSeconds = readTimeout;
    // The client is declared outside the try block so that its state can be examined after the
    // exception.
    TImapClient imap;
    imap.setEndpoint(endpoint);
    try {
        imap.connectAndLogin("alice", "secret");
        QFAIL("connected");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
        // A message that mentions the address has to do so with the full text of describe(). One
        // that does not mention the address at all passes too.
        QVERIFY2(QString::fromUtf8(e.what()).contains(endpoint.describe()) ||
                     !QString::fromUtf8(e.what()).contains("127.0.0.1"),
                 e.what());
    }
    // A failure before a valid greeting leaves NotAuthenticated. The state Dropped is for
    // connections that were lost after that point.
    QCOMPARE(imap.state(), TImapClient::State::NotAuthenticated);
    QVERIFY(!imap.isConnected());
    VERIFY_PEER(peer);
}

// The accept line in the script lets the peer take a second connection, where LoggedIn again
// expects C1 and C2. The same client object is used for both, so tags that ran on from C4 would
// fail at the second LOGIN.
void TestImapClientWire::restartsTagsAfterEachGreeting() {
    TScriptedPeer peer(LoggedIn + QStringLiteral("C: C3 NOOP\nS: C3 OK\n") + logout(4) + "accept\n" +
                       LoggedIn + logout(3));
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        // The script answers with a bare "C3 OK": a tagged reply without text still counts as
        // success.
        QVERIFY(imap.noop().ok());
        imap.close();
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        // The names are held in upper case although the server sent IMAP4rev1, and the order of
        // the reply is kept. The list has three entries after the second login, not six, so a new
        // connection starts with a fresh one. The lower-case query below shows that the lookup
        // ignores case.
        QCOMPARE(imap.capabilities(), QByteArrayList({"IMAP4REV1", "UIDPLUS", "MOVE"}));
        QVERIFY(imap.hasCapability("move"));
        imap.close();
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

// The setup column says how far the client is taken before the command, and the state column is
// the name that the message has to report. The wrong state must be noticed before a byte is
// written, because the server would otherwise see a command it is not scripted for.
void TestImapClientWire::stateErrorsBeforeSending_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("state");

    const QString refused = QStringLiteral(R"(
        S: * OK ready
        C: C1 LOGIN "alice" "secret"
        S: C1 NO [AUTHENTICATIONFAILED] Authentication failed.
        C: C2 CAPABILITY
        S: C2 OK done
    )");
    // The LOGOUT of close() carries the next tag: nothing was sent in between.
    QTest::newRow("refused LOGIN, then SELECT") << refused + logout(3) << "login"
                                                << "select"
                                                << "Non Authenticated";
    QTest::newRow("refused LOGIN, then LIST") << refused + logout(3) << "login"
                                              << "list"
                                              << "Non Authenticated";
    QTest::newRow("authenticated, SEARCH") << LoggedIn + logout(3) << "login"
                                           << "search"
                                           << "Authenticated";
    QTest::newRow("authenticated, FETCH") << LoggedIn + logout(3) << "login"
                                          << "fetch"
                                          << "Authenticated";
    QTest::newRow("authenticated, body FETCH") << LoggedIn + logout(3) << "login"
                                               << "fetch body"
                                               << "Authenticated";
    QTest::newRow("authenticated, STORE") << LoggedIn + logout(3) << "login"
                                          << "store"
                                          << "Authenticated";
    QTest::newRow("authenticated, COPY") << LoggedIn + logout(3) << "login"
                                         << "copy"
                                         << "Authenticated";
    QTest::newRow("authenticated, UID MOVE") << LoggedIn + logout(3) << "login"
                                             << "uid move"
                                             << "Authenticated";
    QTest::newRow("authenticated, LOGIN again") << LoggedIn + logout(3) << "login"
                                                << "login"
                                                << "Authenticated";
    // LOGIN is refused in both later states. Here the SELECT has used C3, so the logout carries
    // C4.
    QTest::newRow("selected, LOGIN again") << Selected + logout(4) << "select"
                                           << "login"
                                           << "Selected";
    // SELECT gives up the current mailbox even when the server refuses the new one, so the client
    // counts as Authenticated afterwards and a SEARCH has nothing to work on.
    QTest::newRow("refused SELECT leaves no mailbox selected") << LoggedIn + R"(
        C: C3 SELECT "_SB"
        S: C3 NO [NONEXISTENT] Mailbox doesn't exist
    )" + logout(4) << "refused select"
                                                               << "search"
                                                               << "Authenticated";
    // The script ends with expect-close and has no LOGOUT: after the BYE the client closes the
    // socket itself, and the later close() has nothing to send. The state is empty in the expected
    // message because a dropped connection has no name there.
    QTest::newRow("dropped by the server") << LoggedIn + R"(
        C: C3 NOOP
        S: * BYE Autologout
        expect-close
    )"
                                           << "dropped"
                                           << "select"
                                           << "";
    // NOOP is allowed in any state of a live connection, so a refusal here can come only from the
    // connection being gone.
    QTest::newRow("dropped, even NOOP") << LoggedIn + R"(
        C: C3 NOOP
        S: * BYE Autologout
        expect-close
    )"
                                        << "dropped"
                                        << "noop"
                                        << "";
}

void TestImapClientWire::stateErrorsBeforeSending() {
    QFETCH(QString, script);
    QFETCH(QString, setup);
    QFETCH(QString, command);
    QFETCH(QString, state);

    TScriptedPeer peer(script);
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        // The result is not checked because some rows have the login refused. The setup "login"
        // needs no further step, which is why no branch below handles it.
        imap.connectAndLogin("alice", "secret");
        if (setup == "select")
            QVERIFY(imap.select("INBOX").ok());
        if (setup == "refused select")
            QVERIFY(!imap.select("_SB").ok());
        if (setup == "dropped")
            QVERIFY_THROWS_EXCEPTION(EImapError, imap.noop());
        TRecordingBodySink sink;
        // The inner handler takes only EImapError. Another kind of exception goes on to
        // CATCH_WITH_PEER, which reports it along with the peer's view of the dialogue.
        try {
            runNamed(imap, command, sink);
            QFAIL("the command was sent");
        } catch (const EImapError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), stateError(state));
        }
        // A body fetch that is refused for its state must not have opened the sink: there is
        // neither a begin nor an end event.
        QVERIFY(sink.events.isEmpty());
        imap.close();
        QCOMPARE(imap.state(), TImapClient::State::NotAuthenticated);
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

// The sinkEvents column records how much of a body had been passed on when the failure came. A
// sink that was given a begin event also gets an end event, "end failed" if the data stopped short
// and "end complete" if it had arrived in full.
void TestImapClientWire::failuresDropTheConnection_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("readTimeout");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArrayList>("sinkEvents");

    const QByteArrayList none;
    // The FETCH reply before the BYE is complete and valid, but the command still throws: without
    // the tagged reply there is no result to return.
    QTest::newRow("unasked BYE")
        << Selected + R"(
        C: C4 FETCH 1:3 (UID RFC822.HEADER BODYSTRUCTURE)
        S: * 1 FETCH (UID 5 RFC822.HEADER "" BODYSTRUCTURE NIL)
        S: * BYE Autologout; idle for too long
        expect-close
    )"
        << "fetch" << 5
        << "Server has gracefully disconnected you, possibly because the connection was idle "
           "for too long."
        << none;
    QTest::newRow("malformed reply")
        << Selected + R"(
        C: C4 FETCH 1:3 (UID RFC822.HEADER BODYSTRUCTURE)
        S: * 1 FETCH (UID 5 RFC822.HEADER "broken
        expect-close
    )"
        << "fetch" << 5
        << "breaks the IMAP grammar (unterminated quoted string): \"* 1 FETCH (UID 5 "
           "RFC822.HEADER \"broken\""
        << none;
    QTest::newRow("reply to another tag")
        << Selected + R"(
        C: C4 NOOP
        S: C9 OK done
        expect-close
    )"
        << "noop" << 5 << "(reply to an unknown tag, expected C4): \"C9 OK done\"" << none;
    QTest::newRow("continuation nobody asked for")
        << Selected + R"(
        C: C4 NOOP
        S: + more please
        expect-close
    )"
        << "noop" << 5 << "(unexpected continuation request): \"+ more please\"" << none;
    // The server announces 100 bytes, sends 12 and closes. The sink has already been told about
    // the 100, so it must hear "end failed" as well, or it would wait for the rest or take the
    // piece for the whole.
    QTest::newRow("connection closed mid-body")
        << Selected + R"(
        C: C4 FETCH 1 (BODY[2])
        S: * 1 FETCH (BODY[2] {100}
        S= QUJDREVGR0hJ
        close
    )"
        << "fetch body" << 5 << "closed the connection" << QByteArrayList({"begin 1 [2] 100", "end failed"});
    // The row checks only that the message names the address. Which words follow for a reset is
    // left open.
    QTest::newRow("connection reset") << Selected + R"(
        C: C4 SEARCH UNDELETED SUBJECT "STOWBOX"
        reset
    )"
                                      << "search" << 5 << "127.0.0.1:" << none;
    // An untagged reply arrives first and does not complete the command. The time-out applies to
    // the wait for the tagged one.
    QTest::newRow("silent server") << Selected + R"(
        C: C4 NOOP
        S: * 4 EXISTS
        silent
    )"
                                   << "noop" << 1 << "did not answer within 1 seconds" << none;
    // Body data that was not asked for never reaches the sink (or, when the UID that gives it
    // away follows the literal, fails the command so the caller discards it).
    const QString uidFetch = Selected + "C: C4 UID FETCH 7 (BODY.PEEK[1.2])\n";
    // The common end of the messages for data that does not match the request UID FETCH 7
    // (BODY.PEEK[1.2]). The start of each message names what the server sent instead, with the UID
    // if it was known by then.
    const QString refused = QStringLiteral("when BODY[1.2] of UID 7 was asked for; the data was refused");
    // The script stops after announcing {4} and waits for the client to close. The refusal
    // therefore has to follow from the announcement, without reading the four bytes.
    QTest::newRow("another section") << uidFetch + "S: * 1 FETCH (UID 7 BODY[1] {4}\nexpect-close\n"
                                     << "uid fetch body peek" << 5
                                     << "sent BODY[1] of message 1 (UID 7) " + refused << none;
    QTest::newRow("another message's UID before the literal")
        << uidFetch + "S: * 2 FETCH (UID 8 BODY[1.2] {4}\nexpect-close\n"
        << "uid fetch body peek" << 5 << "sent BODY[1.2] of message 2 (UID 8) " + refused << none;
    // When the literal starts, nothing contradicts the request yet, so the sink receives all four
    // bytes and a normal end. The UID 8 behind them then makes the command throw. A caller may
    // therefore treat the data as valid only after fetchBody() has returned.
    QTest::newRow("another message's UID after the literal")
        << uidFetch + "S: * 2 FETCH (BODY[1.2] {4}\nS= QUJD UID 8)\\r\\n\nS: C4 OK done\nexpect-close\n"
        << "uid fetch body peek" << 5 << "sent BODY[1.2] of message 2 (UID 8) " + refused
        << QByteArrayList({"begin 2 [1.2] 4", "end complete"});
    // The first body matches and is delivered. The second is refused at its announcement, so the
    // sink sees one begin and one end, and two bodies are never joined into one.
    QTest::newRow("a second body") << uidFetch + "S: * 1 FETCH (UID 7 BODY[1.2] {4}\nS= QUJD)\\r\\n\nS: * 2 "
                                                 "FETCH (BODY[1.2] {4}\nexpect-close\n"
                                   << "uid fetch body peek" << 5 << "sent BODY[1.2] of message 2 " + refused
                                   << QByteArrayList({"begin 1 [1.2] 4", "end complete"});
    // A quoted string comes as part of the line, so the check is made on the parsed reply. It
    // still comes before the sink is called, as the empty list of events shows.
    QTest::newRow("another section, quoted")
        << uidFetch + "S: * 1 FETCH (UID 7 BODY[1] \"QUJD\")\nS: C4 OK done\nexpect-close\n"
        << "uid fetch body peek" << 5 << "sent BODY[1] of message 1 (UID 7) " + refused << none;
    // The request was by UID, and a message number alone does not show that this is UID 7. A
    // matching section is not enough.
    QTest::newRow("UID FETCH reply without the UID")
        << uidFetch + "S: * 1 FETCH (BODY[1.2] \"QUJD\")\nS: C4 OK done\nexpect-close\n"
        << "uid fetch body peek" << 5 << "sent BODY[1.2] of message 1 " + refused << none;
    // A plain FETCH is matched by the message number: 2 was sent where 1 was asked for. The UID in
    // the reply plays no part.
    QTest::newRow("another message by sequence number")
        << Selected + "C: C4 FETCH 1 (BODY[2])\nS: * 2 FETCH (UID 7 BODY[2] {4}\nexpect-close\n"
        << "fetch body" << 5 << "sent BODY[2] of message 2 when BODY[2] of message 1 was asked for" << none;
    // 64 MiB are 67108864 bytes, so this is the smallest size over the cap. It is refused from the
    // announced number, before memory is set aside or data awaited.
    QTest::newRow("literal over the cap")
        << Selected + R"(
        C: C4 FETCH 1:3 (UID RFC822.HEADER BODYSTRUCTURE)
        S: * 1 FETCH (RFC822.HEADER {67108865}
        expect-close
    )"
        << "fetch" << 5 << "sent a reply item of 67108865 bytes; replies of more than 64 MiB are refused"
        << none;
}

void TestImapClientWire::failuresDropTheConnection() {
    QFETCH(QString, script);
    QFETCH(QString, command);
    QFETCH(int, readTimeout);
    QFETCH(QString, error);
    QFETCH(QByteArrayList, sinkEvents);

    TScriptedPeer peer(script);
    try {
        TEndpoint endpoint = peer.endpoint();
        endpoint.readTimeoutSeconds = readTimeout;
        TImapClient imap;
        imap.setEndpoint(endpoint);
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        QVERIFY(imap.select("INBOX").ok());
        TRecordingBodySink sink;
        try {
            runNamed(imap, command, sink);
            QFAIL("the command succeeded");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
        }
        // The connection is closed at once, but the state stays Dropped until close() is called.
        // This lets a caller tell a lost connection from one that was never opened.
        QCOMPARE(imap.state(), TImapClient::State::Dropped);
        QVERIFY(!imap.isConnected());
        QCOMPARE(sink.events, sinkEvents);
        // Closing sends nothing more (the script ends with expect-close) and resets the state.
        imap.close();
        QCOMPARE(imap.state(), TImapClient::State::NotAuthenticated);
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

// The dialogue column starts at C4, after LOGIN, CAPABILITY and SELECT, and must use exactly one
// tag because the test appends logout(5). The ok and text columns describe the tagged reply. A NO
// or BAD gives a result with ok() false and does not throw.
void TestImapClientWire::commandsOnTheWire_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("text");

    // Mailbox names: modified UTF-7, quoted with escapes.
    QTest::newRow("create") << "create"
                            << "C: C4 CREATE \"_SB/a \\\"b\\\" \\\\c\"\nS: C4 OK CREATE completed" << true
                            << QByteArray("CREATE completed");
    // In modified UTF-7 the UTF-16 units are written in base64 between & and -. Ü is 00DC, which
    // gives ANw. The emoji lies outside the first 65536 code points and becomes the pair D83D
    // DE00, which gives 2D3eAA. The ASCII letters between them stay as they are.
    QTest::newRow("create non-ascii")
        << "create non-ascii"
        << "C: C4 CREATE \"_SB/&ANw-bersicht &2D3eAA-\"\nS: C4 NO [ALREADYEXISTS] exists" << false
        << QByteArray("[ALREADYEXISTS] exists");
    QTest::newRow("delete") << "delete"
                            << "C: C4 DELETE \"_SB/old\"\nS: C4 OK done" << true << QByteArray("done");
    QTest::newRow("rename") << "rename"
                            << "C: C4 RENAME \"_SB/a\" \"_SB/b c\"\nS: C4 OK done" << true
                            << QByteArray("done");
    // The pattern * goes out bare, since quoting is not needed for a wildcard. The next row has a
    // space in its pattern, which forces the quotes.
    QTest::newRow("list") << "list"
                          << "C: C4 LIST \"\" *\nS: C4 OK done" << true << QByteArray("done");
    QTest::newRow("list quoted pattern")
        << "list quoted pattern"
        << "C: C4 LIST \"_SB\" \"a b/%\"\nS: C4 OK done" << true << QByteArray("done");
    // The client does not judge the name itself: the empty string is sent in quotes and the
    // server's BAD is the answer.
    QTest::newRow("select empty name")
        << "select empty"
        << "C: C4 SELECT \"\"\nS: C4 BAD Invalid mailbox name" << false << QByteArray("Invalid mailbox name");
    // Search keys: strings quoted, or literals where quoting cannot carry them.
    QTest::newRow("search") << "search"
                            << "C: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH\nS: C4 OK done"
                            << true << QByteArray("done");
    QTest::newRow("search charset literal") << "search charset literal" << QString::fromUtf8(R"(
        C: C4 SEARCH CHARSET UTF-8 SUBJECT {5}
        S: + go
        C: café
        S: C4 OK done
    )") << true << QByteArray("done");
    // The four bytes of the literal again span two lines of the script, as a CR LF is among them.
    QTest::newRow("search with CRLF") << "search with CRLF"
                                      << R"(
        C: C4 SEARCH SUBJECT {4}
        S: + go
        C: a
        C: b
        S: C4 OK done
    )" << true << QByteArray("done");
    QTest::newRow("uid search") << "uid search"
                                << "C: C4 UID SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: C4 OK done" << true
                                << QByteArray("done");
    QTest::newRow("fetch") << "fetch"
                           << "C: C4 FETCH 1:3 (UID RFC822.HEADER BODYSTRUCTURE)\nS: C4 OK done" << true
                           << QByteArray("done");
    QTest::newRow("uid fetch") << "uid fetch"
                               << "C: C4 UID FETCH 7,9 (UID FLAGS)\nS: C4 OK done" << true
                               << QByteArray("done");
    // A refusal of the whole fetch returns normally with ok() false. No body was announced, so the
    // sink stays untouched.
    QTest::newRow("body fetch refused")
        << "fetch body"
        << "C: C4 FETCH 1 (BODY[2])\nS: C4 NO no such part" << false << QByteArray("no such part");
    // NIL means that the section has no data to offer. The fetch succeeds without a begin event,
    // so a caller cannot rely on the sink having been opened. The message number 5 is of no
    // concern because the UID matches.
    QTest::newRow("uid body fetch peek")
        << "uid fetch body peek"
        << "C: C4 UID FETCH 7 (BODY.PEEK[1.2])\nS: * 5 FETCH (UID 7 BODY[1.2] NIL)\n"
           "S: C4 OK done"
        << true << QByteArray("done");
    // The response code is part of text(), so a caller can look there for TRYCREATE.
    QTest::newRow("copy") << "copy"
                          << "C: C4 COPY 2 \"_SB/dest\"\nS: C4 NO [TRYCREATE] no mailbox" << false
                          << QByteArray("[TRYCREATE] no mailbox");
    QTest::newRow("uid copy") << "uid copy"
                              << "C: C4 UID COPY 7:9 \"_SB/dest\"\nS: C4 OK [COPYUID 1700000000 7:9 1:3] done"
                              << true << QByteArray("[COPYUID 1700000000 7:9 1:3] done");
    QTest::newRow("store") << "store"
                           << "C: C4 STORE 3,7 +FLAGS.SILENT (\\Deleted)\nS: C4 OK done" << true
                           << QByteArray("done");
    QTest::newRow("uid store") << "uid store"
                               << "C: C4 UID STORE 7 +FLAGS.SILENT (\\Deleted)\nS: C4 OK done" << true
                               << QByteArray("done");
    QTest::newRow("uid move") << "uid move"
                              << "C: C4 UID MOVE 7 \"_SB/&AOQ-\"\nS: * 3 EXPUNGE\nS: C4 OK done" << true
                              << QByteArray("done");
    QTest::newRow("uid expunge") << "uid expunge"
                                 << "C: C4 UID EXPUNGE 7\nS: C4 OK done" << true << QByteArray("done");
    QTest::newRow("append") << "append"
                            << R"(
        C: C4 APPEND "_SB" (\Seen) {18}
        S: + Ready for literal data
        C: Subject: x
        C:
        C: hi
        C:
        S: C4 OK [APPENDUID 1700000000 12] done
    )" << true << QByteArray("[APPENDUID 1700000000 12] done");
    // The server declines after seeing the size, so the 18 bytes are withheld and the connection
    // stays in step: the next line sent is the LOGOUT with C5.
    QTest::newRow("append refused before the literal") << "append"
                                                       << R"(
        C: C4 APPEND "_SB" (\Seen) {18}
        S: C4 NO [OVERQUOTA] quota exceeded
    )" << false << QByteArray("[OVERQUOTA] quota exceeded");
    QTest::newRow("execute") << "execute"
                             << "C: C4 STATUS \"_SB\" (MESSAGES)\nS: * STATUS \"_SB\" (MESSAGES 2)\n"
                                "S: C4 OK done"
                             << true << QByteArray("done");
}

void TestImapClientWire::commandsOnTheWire() {
    QFETCH(QString, command);
    QFETCH(QString, dialogue);
    QFETCH(bool, ok);
    QFETCH(QByteArray, text);

    TScriptedPeer peer(Selected + dialogue + "\n" + logout(5));
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        QVERIFY(imap.select("INBOX").ok());
        TRecordingBodySink sink;
        const TImapResult result = runNamed(imap, command, sink);
        QCOMPARE(result.ok(), ok);
        QCOMPARE(result.text(), text);
        // The result is available from the return value and again from lastResult(), and both have
        // to describe this command and not the SELECT before it.
        QCOMPARE(imap.lastResult().text(), text);
        // This holds for the two body fetches in the table as well, because one is refused and the
        // other is answered with NIL.
        QVERIFY(sink.events.isEmpty());
        imap.close();
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

// The mailbox is Größe: ö and ß are neighbours and share one base64 run, 00F6 00DF, which gives
// APYA3w. The script then has a second SELECT refused, to show which values survive that.
void TestImapClientWire::keepsSelectState() {
    TScriptedPeer peer(LoggedIn + QString::fromUtf8(R"(
        C: C3 SELECT "_SB/Gr&APYA3w-e"
        S: * 17 EXISTS
        S: * OK [UIDVALIDITY 3857529045] UIDs valid
        S: * OK [UIDNEXT 4392] Predicted next UID
        S: C3 OK [READ-WRITE] SELECT completed
        C: C4 SELECT "nope"
        S: C4 NO [NONEXISTENT] Mailbox doesn't exist
    )") + logout(5));
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        QCOMPARE(imap.selectedMailbox(), QString());
        // The literal is split before the e, which is a hex digit and would otherwise be read as
        // part of \x9f.
        const QString name = QString::fromUtf8("_SB/Gr\xc3\xb6\xc3\x9f"
                                               "e");
        QVERIFY(imap.select(name).ok());
        QCOMPARE(imap.state(), TImapClient::State::Selected);
        QCOMPARE(imap.selectedMailbox(), name);
        // The value is above 2147483647, so it fits only an unsigned 32-bit number.
        QCOMPARE(imap.uidValidity(), 3857529045u);
        QCOMPARE(imap.exists(), 17u);
        const TImapResult refused = imap.select("nope");
        QVERIFY(!refused.ok());
        QCOMPARE(refused.tagged.code, QByteArray("NONEXISTENT"));
        // After the refusal the name of the last good mailbox is kept, while the state falls back
        // to Authenticated and the UIDVALIDITY to 0. The name survives close() too. To learn
        // whether a mailbox is open, ask state() and not selectedMailbox().
        QCOMPARE(imap.selectedMailbox(), name);
        QCOMPARE(imap.state(), TImapClient::State::Authenticated);
        QCOMPARE(imap.uidValidity(), 0u);
        imap.close();
        QCOMPARE(imap.selectedMailbox(), name);
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

// One session with five commands, C3 to C7, whose replies are read through the typed accessors.
// The replies mix the forms a server may choose for the same value: atom, quoted string, literal
// and NIL.
void TestImapClientWire::returnsTypedResults() {
    TScriptedPeer peer(LoggedIn + R"(
        C: C3 LIST "" *
        S: * LIST (\HasNoChildren) "/" INBOX
        S: * LIST (\Noselect \HasChildren) "/" _SB
        S: * LIST () "/" "_SB/a \"q\" \\b"
        S: * LIST () "/" {8}
        S= _SB/x y \r\n
        S: * LIST () "/" "_SB/&AOQ-"
        S: * LIST () "/" "_SB/&Jjo"
        S: * LIST () "/"
        S: C3 OK done
        C: C4 SELECT "_SB"
        S: C4 OK done
        C: C5 SEARCH UNDELETED SUBJECT "STOWBOX"
        S: * SEARCH 9 2
        S: * SEARCH 5
        S: C5 OK done
        C: C6 FETCH 9,2 (UID RFC822.HEADER BODYSTRUCTURE)
        S: * 9 FETCH (UID 19 RFC822.HEADER {12}
        S= Subject: a\r\n BODYSTRUCTURE ("TEXT" "PLAIN" NIL NIL NIL "7BIT" 1 1 NIL NIL NIL))\r\n
        S: * 7 FETCH (FLAGS (\Seen))
        S: * 2 FETCH (UID 12 RFC822.HEADER NIL BODYSTRUCTURE NIL)
        S: C6 OK done
        C: C7 SEARCH SUBJECT "none"
        S: * SEARCH 1
        S: C7 NO refused
    )" + logout(8));
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", "secret"));

        const QList<TImapListEntry> entries = imap.list("", "*").listEntries();
        QStringList names;
        for (const TImapListEntry& e : entries)
            names << e.name + (e.nameDecoded ? "" : " (raw)");
        // Seven LIST lines give six entries, because the last one has no name and is left out. The
        // {8} literal keeps its trailing space, which is its eighth byte. &Jjo has no closing -
        // and cannot be decoded, so the raw name is returned with nameDecoded false.
        QCOMPARE(names, QStringList({"INBOX", "_SB", "_SB/a \"q\" \\b", "_SB/x y ",
                                     QString::fromUtf8("_SB/\xc3\xa4"), "_SB/&Jjo (raw)"}));
        QCOMPARE(entries[1].attributes, QByteArrayList({"\\Noselect", "\\HasChildren"}));
        QCOMPARE(entries[1].delimiter, QByteArray("/"));

        QVERIFY(imap.select("_SB").ok());
        QVERIFY(imap.search(TImapCommand().atom("UNDELETED").atom("SUBJECT").string("STOWBOX")).ok());
        // The numbers of several SEARCH lines are joined in the order in which they came and are
        // not sorted: 9 2 and then 5.
        QCOMPARE(imap.searchResult(), QList<quint32>({9, 2, 5}));

        const QList<TImapFetchedMessage> fetched =
            imap.fetch("9,2", "(UID RFC822.HEADER BODYSTRUCTURE)").fetched();
        // The reply for message 7 holds only flags and was not asked for, but it is a FETCH reply
        // and stays in the list. Callers should match messages by number or UID and not by
        // position.
        QCOMPARE(fetched.size(), 3);
        QCOMPARE(fetched[0].sequence, 9u);
        QCOMPARE(fetched[0].uid(), std::optional<quint32>(19));
        // Item names are found without regard to case. The literal is 12 bytes: ten of text and
        // the line end.
        QCOMPARE(fetched[0].item("rfc822.header")->text, QByteArray("Subject: a\r\n"));
        // The structure is a nested list with 11 elements, where each NIL counts as one.
        QCOMPARE(fetched[0].item("BODYSTRUCTURE")->items.size(), 11);
        // A reply without a UID yields an empty optional, which differs from a UID of 0.
        QCOMPARE(fetched[1].uid(), std::nullopt);
        QCOMPARE(fetched[2].sequence, 2u);
        QVERIFY(fetched[2].item("RFC822.HEADER")->isNil());

        // A refused SEARCH leaves no result from this or an earlier search.
        QVERIFY(!imap.search(TImapCommand().atom("SUBJECT").string("none")).ok());
        QVERIFY(imap.searchResult().isEmpty());
        imap.close();
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

void TestImapClientWire::streamsABodyOverTheSocket() {
    // Lines of 76 characters plus CR LF are added until 3 MiB are reached: 78 bytes a line makes
    // 40330 lines and 3145740 bytes. Each line starts with its own number in base64, so a lost,
    // repeated or swapped piece would make the comparison fail.
    QByteArray body;
    for (int i = 0; body.size() < 3 * 1024 * 1024; ++i)
        body += QByteArray::number(i).toBase64().leftJustified(76, 'A') + "\r\n";
    // A script directive takes one line, so the line ends of the body are written as \r\n escapes.
    // The length in braces is that of the real body and does not count the escapes.
    TScriptedPeer peer(Selected + "C: C4 FETCH 5 (BODY[2])\nS: * 5 FETCH (BODY[2] {" +
                       QString::number(body.size()) +
                       "}\nS= " + QString::fromLatin1(body).replace("\r\n", "\\r\\n") +
                       " UID 12)\\r\\n\nS: C4 OK done\n" + logout(5));
    try {
        // The hook appends to this list by reference. It is declared before the client so that it
        // still exists when the client is destroyed.
        QByteArrayList traced;
        TImapClient imap;
        imap.setTraceHook([&](TImapClient::Direction, const QByteArray& line) { traced << line; });
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        QVERIFY(imap.select("INBOX").ok());
        TRecordingBodySink sink;
        const TImapResult result = imap.fetchBody("5", "2", sink);
        QVERIFY(result.ok());
        // However many reads the transfer takes, the sink sees one begin with the full size and
        // one end. The progress calls come in between: more than one of them, with the last equal
        // to the total.
        QCOMPARE(sink.events,
                 QByteArrayList({"begin 5 [2] " + QByteArray::number(body.size()), "end complete"}));
        QVERIFY(sink.data == body);
        QVERIFY(sink.progressCounts.size() > 1);
        QCOMPARE(sink.progressCounts.last(), body.size());
        // The body goes to the sink, and the rest of the FETCH reply is still parsed and returned.
        // The UID stands after the literal, so it also shows that parsing goes on correctly behind
        // the streamed bytes.
        const QList<TImapFetchedMessage> fetched = result.fetched();
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(fetched[0].uid(), std::optional<quint32>(12));
        // The trace gets one note with the size in place of the data. The loop below looks for the
        // first body line, to make sure that no part of the trace repeats it.
        QVERIFY(traced.contains("<" + QByteArray::number(body.size()) + " bytes of BODY[2] streamed>"));
        for (const QByteArray& line : traced)
            QVERIFY(!line.contains(body.left(76)));
        imap.close();
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

// The reply column must end in a newline, since the tagged OK is appended to it directly. In S=
// lines the literal is followed by raw text and an explicit \r\n, because its end is not the end
// of a line.
void TestImapClientWire::bodySectionsReachTheSinkAsSent_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QByteArrayList>("events");
    QTest::addColumn<QByteArray>("data");

    const QByteArrayList four{"begin 1 [2] 4", "end complete"};
    // An empty string is a body of length 0: the sink is opened and completed. NIL in the last row
    // means no body, and the sink is not called.
    QTest::newRow("empty part as a quoted string (Cyrus)")
        << "S: * 1 FETCH (UID 7 BODY[2] \"\")\n"
        << QByteArrayList({"begin 1 [2] 0", "end complete"}) << QByteArray();
    QTest::newRow("quoted string, UID after it") << "S: * 1 FETCH (BODY[2] \"QUJD\" UID 7)\n"
                                                 << four << QByteArray("QUJD");
    // The ~ marks the binary form of a literal. The four bytes are passed on just as with {4}.
    QTest::newRow("literal8") << "S: * 1 FETCH (UID 7 BODY[2] ~{4}\nS= QUJD)\\r\\n\n"
                              << four << QByteArray("QUJD");
    QTest::newRow("UID after the literal") << "S: * 1 FETCH (BODY[2] {4}\nS= QUJD UID 7)\\r\\n\n"
                                           << four << QByteArray("QUJD");
    // The offset <0> belongs to the reply and not to the name of the section: the sink is told
    // [2], and the match with the requested section still holds.
    QTest::newRow("partial reply") << "S: * 1 FETCH (UID 7 BODY[2]<0> {4}\nS= QUJD)\\r\\n\n"
                                   << four << QByteArray("QUJD");
    // The UID is looked for before the literal is accepted. Taking UID 9 from the quoted text
    // would refuse a correct body, and the unpaired parenthesis in it must not upset the nesting.
    QTest::newRow("a UID inside a quoted string is no UID")
        << "S: * 1 FETCH (X-NOTE \"a (UID 9 b\" UID 7 BODY[2] {4}\nS= QUJD)\\r\\n\n"
        << four << QByteArray("QUJD");
    // Servers may report flag changes of other messages at any time. Only replies that carry body
    // data are held against the request.
    QTest::newRow("flag update of another message beside it")
        << "S: * 3 FETCH (FLAGS (\\Seen))\nS: * 1 FETCH (UID 7 BODY[2] {4}\nS= QUJD)\\r\\n\n"
        << four << QByteArray("QUJD");
    QTest::newRow("NIL never reaches the sink") << "S: * 1 FETCH (UID 7 BODY[2] NIL)\n"
                                                << QByteArrayList() << QByteArray();
}

void TestImapClientWire::bodySectionsReachTheSinkAsSent() {
    QFETCH(QString, reply);
    QFETCH(QByteArrayList, events);
    QFETCH(QByteArray, data);
    TScriptedPeer peer(Selected + "C: C4 UID FETCH 7 (BODY[2])\n" + reply + "S: C4 OK done\n" + logout(5));
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        QVERIFY(imap.select("INBOX").ok());
        TRecordingBodySink sink;
        QVERIFY(imap.fetchBody("7", "2", sink, true).ok());
        QCOMPARE(sink.events, events);
        QCOMPARE(sink.data, data);
        imap.close();
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

// The trace column is the complete list of lines from the greeting to the LOGOUT reply, so a line
// too many fails the row as well as a password that shows.
void TestImapClientWire::tracesWithLoginRedacted_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("trace");

    QTest::newRow("quoted") << "s3cr\"t"
                            << R"(
        S: * OK ready
        C: C1 LOGIN "alice" "s3cr\"t"
        S: C1 OK welcome
        C: C2 CAPABILITY
        S: C2 OK done
    )" + logout(3)
                            << QStringList({"S: * OK ready", "C: C1 LOGIN *** ***", "S: C1 OK welcome",
                                            "C: C2 CAPABILITY", "S: C2 OK done", "C: C3 LOGOUT",
                                            "S: * BYE logging out", "S: C3 OK LOGOUT completed"});
    // With a literal the length would give something away about the password, so {7} is traced as
    // {***} and the bytes that follow as ***. The seven bytes are six characters, one of which
    // takes two.
    QTest::newRow("literal") << QString::fromUtf8("s3cr\xc3\xa9t") << QString::fromUtf8(R"(
        S: * OK ready
        C: C1 LOGIN "alice" {7}
        S: + go
        C: s3crét
        S: C1 OK welcome
        C: C2 CAPABILITY
        S: C2 OK done
    )") + logout(3)
                             << QStringList({"S: * OK ready", "C: C1 LOGIN *** {***}", "S: + go", "C: ***",
                                             "S: C1 OK welcome", "C: C2 CAPABILITY", "S: C2 OK done",
                                             "C: C3 LOGOUT", "S: * BYE logging out",
                                             "S: C3 OK LOGOUT completed"});
}

void TestImapClientWire::tracesWithLoginRedacted() {
    QFETCH(QString, password);
    QFETCH(QString, script);
    QFETCH(QStringList, trace);

    TScriptedPeer peer(script);
    try {
        // Declared before the client because the hook holds a reference to it.
        QList<std::pair<TImapClient::Direction, QByteArray>> traced;
        TImapClient imap;
        imap.setTraceHook([&](TImapClient::Direction d, const QByteArray& line) {
            traced.append({d, line});
        });
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", password));
        imap.close();
        QCOMPARE(traceLines(traced), trace);
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

// A std::thread has no Qt event loop, so the client must do its waiting in blocking calls. It is
// created, used and destroyed within that thread.
void TestImapClientWire::runsOnAThreadWithoutEventLoop() {
    TScriptedPeer peer(Selected + "C: C4 NOOP\nS: C4 OK done\n" + logout(5));
    bool ok = false;
    QString error;
    // The worker stores its outcome instead of using QVERIFY, which would only return from the
    // lambda. After join() both variables can be read without a lock. If a step returns false
    // without throwing, error stays empty.
    std::thread worker([&] {
        try {
            TImapClient imap;
            imap.setEndpoint(peer.endpoint());
            ok = imap.connectAndLogin("alice", "secret") && imap.select("INBOX").ok() && imap.noop().ok();
            imap.close();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    });
    worker.join();
    QVERIFY2(ok, qPrintable(error));
    VERIFY_PEER(peer);
}

// The long waits end only because a new message is reported: otherwise the peer, which allows
// five seconds for DONE, fails the script.
void TestImapClientWire::idleEndsOnNewMessagesOrTime_data() {
    // The news column is the return value of idle(): true if messages arrived, false if the time
    // ran out or the server refused. A filled error column selects the branch that expects an
    // exception.
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<int>("msecs");
    QTest::addColumn<bool>("news");
    QTest::addColumn<QString>("error");
    // The mailbox was selected with 3 messages, so 4 is news. DONE has no tag of its own, as it
    // ends the command C4, and the logout therefore follows with C5.
    QTest::newRow("new message") << "C: C4 IDLE\nS: + idling\nS: * 4 EXISTS\nS: * 1 RECENT\nC: DONE\n"
                                    "S: C4 OK IDLE terminated\n" +
                                        logout(5)
                                 << 60000 << true << QString();
    // Both lines are sent as one piece, so the EXISTS may already be in the client's buffer when
    // the idling starts. A client that only waited on the socket would then sleep until the time
    // is up.
    QTest::newRow("new message in the continuation's packet")
        << "C: C4 IDLE\nS= + idling\\r\\n* 5 EXISTS\\r\\n\nC: DONE\nS: C4 OK done\n" + logout(5) << 60000
        << true << QString();
    // A status line during the wait and an expunge after DONE are not new messages, so the result
    // is false although the server was not silent.
    QTest::newRow("nothing new until the time is up")
        << "C: C4 IDLE\nS: + idling\nS: * OK Still here\nC: DONE\nS: * 2 EXPUNGE\nS: C4 OK done\n" + logout(5)
        << 300 << false << QString();
    // Without the + the client is not idling and must not send DONE. It returns false right away,
    // well before the 60 seconds are over.
    QTest::newRow("refused") << "C: C4 IDLE\nS: C4 BAD Unknown command\n" + logout(5) << 60000 << false
                             << QString();
    QTest::newRow("server leaves") << QStringLiteral(
                                          "C: C4 IDLE\nS: + idling\nS: * BYE Shutting down\nclose\n")
                                   << 60000 << false << QString::fromLatin1(TImapClient::ByeErrorText);
}

void TestImapClientWire::idleEndsOnNewMessagesOrTime() {
    QFETCH(QString, dialogue);
    QFETCH(int, msecs);
    QFETCH(bool, news);
    QFETCH(QString, error);

    TScriptedPeer peer(Selected + dialogue);
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        QVERIFY(imap.select("INBOX").ok());
        if (!error.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(EImapError, imap.idle(msecs));
            QCOMPARE(imap.state(), TImapClient::State::Dropped);
        } else {
            // The client is back in Selected in both cases, and close() proves that the connection
            // is still in step after DONE.
            QCOMPARE(imap.idle(msecs), news);
            QCOMPARE(imap.state(), TImapClient::State::Selected);
            imap.close();
        }
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

namespace {

// One "S=" directive that sends the line count times.
QString flood(const QString& line, int count) {
    // The whole flood is one directive and not thousands of script lines. S= adds no line end, so
    // the caller writes \r\n into the text, and a backslash meant for the wire is doubled.
    return "S= " + line.repeated(count) + "\n";
}

} // namespace

// The kept column is the number of untagged replies left in the result, and exists is the message
// count the client holds afterwards, starting from the 3 of the SELECT. Together they show that an
// unasked reply is either folded into the client's state or dropped.
void TestImapClientWire::foldsOrDropsUnaskedReplies_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<int>("kept");
    QTest::addColumn<quint32>("exists");

    const int n = 20000;
    // 20000 lines leave a single number behind: the count becomes 1 and the result holds nothing.
    QTest::newRow("noop under an EXISTS flood")
        << "noop"
        << "C: C4 NOOP\n" + flood("* 1 EXISTS\\r\\n", n) + "S: C4 OK done\n"
        << 0 << 1u;
    // Three lines in each round make 60000 unasked replies. Only the one FETCH is kept, and the
    // count stays 3 because none of the others changes it.
    QTest::newRow("fetch among RECENT, FLAGS and status lines")
        << "fetch"
        << "C: C4 FETCH 1:3 (UID RFC822.HEADER BODYSTRUCTURE)\n" +
               flood("* 1 RECENT\\r\\n* FLAGS (\\\\Seen)\\r\\n* OK still here\\r\\n", n) +
               "S: * 1 FETCH (UID 7)\nS: C4 OK done\n"
        << 1 << 3u;
    // FETCH replies are kept for a fetch but not for a LIST. What is dropped depends on the
    // running command and not on the kind of reply alone.
    QTest::newRow("list among flag updates")
        << "list"
        << "C: C4 LIST \"\" *\n" + flood("* 2 FETCH (FLAGS (\\\\Seen))\\r\\n", n) +
               "S: * LIST () \"/\" INBOX\nS: C4 OK done\n"
        << 1 << 3u;
    QTest::newRow("search among capabilities")
        << "search"
        << "C: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\n" + flood("* CAPABILITY IMAP4rev1\\r\\n", n) +
               "S: * SEARCH 2\nS: C4 OK done\n"
        << 1 << 3u;
    // Each EXPUNGE lowers the count by one: 3 becomes 2 and then 1.
    QTest::newRow("store with expunges")
        << "uid store"
        << "C: C4 UID STORE 7 +FLAGS.SILENT (\\Deleted)\nS: * 3 EXPUNGE\nS: * 1 EXPUNGE\n"
           "S: C4 OK done\n"
        << 0 << 1u;
    // RFC 7162 section 3.2.10: with QRESYNC enabled, expunges come as VANISHED; EARLIER names
    // messages that were never counted.
    QTest::newRow("store with expunges as VANISHED")
        << "uid store"
        << "C: C4 UID STORE 7 +FLAGS.SILENT (\\Deleted)\nS: * VANISHED 1,3\nS: C4 OK done\n"
        << 0 << 1u;
    // The set 1:2 names two messages, but they were gone before the mailbox was counted.
    // Subtracting them would make the count 1 instead of 3.
    QTest::newRow("store with VANISHED (EARLIER)")
        << "uid store"
        << "C: C4 UID STORE 7 +FLAGS.SILENT (\\Deleted)\nS: * VANISHED (EARLIER) 1:2\nS: C4 OK done\n"
        << 0 << 3u;
}

// Memory is judged by what the client holds: the result keeps only what the command asks for.
void TestImapClientWire::foldsOrDropsUnaskedReplies() {
    QFETCH(QString, command);
    QFETCH(QString, dialogue);
    QFETCH(int, kept);
    QFETCH(quint32, exists);

    TScriptedPeer peer(Selected + dialogue + logout(5));
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        QVERIFY(imap.select("INBOX").ok());
        TRecordingBodySink sink;
        const TImapResult result = runNamed(imap, command, sink);
        QVERIFY(result.ok());
        QCOMPARE(result.untagged.size(), kept);
        // lastResult() must be as small as the returned result, or the memory would be held there
        // instead.
        QCOMPARE(imap.lastResult().untagged.size(), kept);
        QCOMPARE(imap.exists(), exists);
        imap.close();
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

void TestImapClientWire::boundsWhatACommandKeeps_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<QString>("error");

    // One reply more than MaxKeptResponses. All of them are FETCH replies as requested, so they
    // cannot be dropped, and the command has to fail.
    QTest::newRow("fetch with too many messages")
        << "fetch"
        << "C: C4 FETCH 1:3 (UID RFC822.HEADER BODYSTRUCTURE)\n" +
               flood("* 1 FETCH (UID 7)\\r\\n", int(TImapClient::MaxKeptResponses) + 1) + "S: C4 OK done\n"
        << "sent more than 100000 replies";
    // Four hits in a mailbox of 3 are not refused at once. The client first sends a NOOP, which
    // gives the server the chance to announce a new message. None comes, so the answer is
    // rejected. acceptsMessagesAnnouncedAfterTheSearch() covers the other outcome.
    QTest::newRow("search claiming more messages than the mailbox holds")
        << "search"
        << "C: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH 1 2 3 4\nS: C4 OK done\n"
           "C: C5 NOOP\nS: C5 OK done\n"
        << "answered a search with 4 messages in a mailbox of 3";
    // Small, so that a missing check fails here at once; tst_imapresult counts large sets.
    QTest::newRow("ESEARCH range larger than the mailbox")
        << "search"
        << "C: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * ESEARCH (TAG \"C4\") ALL 1:4\nS: C4 OK "
           "done\nC: C5 NOOP\nS: C5 OK done\n"
        << "answered a search with 4 messages in a mailbox of 3";
    // The * has no fixed upper end that could be expanded into numbers. The set is rejected on its
    // form, so no NOOP is sent to settle the count.
    QTest::newRow("ESEARCH set with *")
        << "search"
        << "C: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * ESEARCH (TAG \"C4\") ALL 2:*\nS: C4 OK done\n"
        << "malformed ESEARCH set";
    // Message numbers and UIDs start at 1, so a set with 0 is malformed even though its other
    // number is valid.
    QTest::newRow("ESEARCH set with zero")
        << "uid search"
        << "C: C4 UID SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * ESEARCH (TAG \"C4\") UID ALL 0,3\nS: C4 OK "
           "done\n"
        << "malformed ESEARCH set";
}

// IMAP4rev2 servers (RFC 9051 section 7.3.4) answer SEARCH with ESEARCH (RFC 4731).
void TestImapClientWire::readsSearchResults_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("replies");
    QTest::addColumn<QList<quint32>>("numbers");

    QTest::newRow("SEARCH") << "search"
                            << "S: * SEARCH 3 1\n"
                            << QList<quint32>{3, 1};
    QTest::newRow("ESEARCH ALL, ranges expanded") << "search"
                                                  << "S: * ESEARCH (TAG \"C4\") ALL 1:2,3\n"
                                                  << QList<quint32>{1, 2, 3};
    // A range may be written from either end: 4:3 is read as 3:4. The parts of the set keep their
    // order, so the result is 9, 3, 4.
    QTest::newRow("ESEARCH UID form, a range backwards") << "uid search"
                                                         << "S: * ESEARCH (TAG \"C4\") UID ALL 9,4:3\n"
                                                         << QList<quint32>{9, 3, 4};
    // MIN and COUNT each bring a number of their own, which must be stepped over and not taken for
    // a hit. Only the set after ALL counts.
    QTest::newRow("ESEARCH with other return data") << "uid search"
                                                    << "S: * ESEARCH (TAG \"C4\") UID MIN 7 ALL 7:8 COUNT 2\n"
                                                    << QList<quint32>{7, 8};
    // A search without hits leaves out ALL altogether. This is a valid empty result and not a
    // malformed reply.
    QTest::newRow("ESEARCH of nothing") << "uid search"
                                        << "S: * ESEARCH (TAG \"C4\") UID\n"
                                        << QList<quint32>{};
    // The reply names no tag and is written in lower case. It is taken as the answer to the
    // running search.
    QTest::newRow("ESEARCH without correlator") << "search"
                                                << "S: * esearch all 2\n"
                                                << QList<quint32>{2};
    // The tag C1 does not belong to the running command C4, so its hit is ignored and not mixed
    // into the result.
    QTest::newRow("ESEARCH of another command is not ours")
        << "search"
        << "S: * ESEARCH (TAG \"C1\") ALL 1\nS: * ESEARCH (TAG \"C4\") ALL 3\n"
        << QList<quint32>{3};
}

void TestImapClientWire::readsSearchResults() {
    QFETCH(QString, command);
    QFETCH(QString, replies);
    QFETCH(QList<quint32>, numbers);
    const QString sent = command == u"uid search" ? QStringLiteral("UID SEARCH") : QStringLiteral("SEARCH");
    TScriptedPeer peer(Selected + "C: C4 " + sent + " UNDELETED SUBJECT \"STOWBOX\"\n" + replies +
                       "S: C4 OK done\n" + logout(5));
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        QVERIFY(imap.select("INBOX").ok());
        TRecordingBodySink sink;
        QVERIFY(runNamed(imap, command, sink).ok());
        QCOMPARE(imap.searchResult(), numbers);
        imap.close();
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

// Cyrus finds a message delivered since the last EXISTS and announces it only at the next command.
void TestImapClientWire::acceptsMessagesAnnouncedAfterTheSearch() {
    // Four UIDs exceed the count of 3, so the client sends NOOP as C5. The EXISTS in its answer
    // raises the count to 4, and the result is accepted. The extra command is the reason for
    // logout(6).
    TScriptedPeer peer(Selected +
                       "C: C4 UID SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH 7 8 9 10\n"
                       "S: C4 OK done\nC: C5 NOOP\nS: * 4 EXISTS\nS: C5 OK done\n" +
                       logout(6));
    try {
        TImapClient imap;
        imap.setEndpoint(peer.endpoint());
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        QVERIFY(imap.select("INBOX").ok());
        TRecordingBodySink sink;
        QVERIFY(runNamed(imap, "uid search", sink).ok());
        QCOMPARE(imap.searchResult(), (QList<quint32>{7, 8, 9, 10}));
        QCOMPARE(imap.exists(), 4u);
        imap.close();
    }
    CATCH_WITH_PEER(peer)
    VERIFY_PEER(peer);
}

void TestImapClientWire::boundsWhatACommandKeeps() {
    QFETCH(QString, command);
    QFETCH(QString, dialogue);
    QFETCH(QString, error);

    TScriptedPeer peer(Selected + dialogue);
    // Declared outside both try blocks: the first must succeed and the second must throw, and the
    // client is examined after that.
    TImapClient imap;
    imap.setEndpoint(peer.endpoint());
    try {
        QVERIFY(imap.connectAndLogin("alice", "secret"));
        QVERIFY(imap.select("INBOX").ok());
    }
    CATCH_WITH_PEER(peer)
    TRecordingBodySink sink;
    try {
        runNamed(imap, command, sink);
        QFAIL("the command kept what the server sent");
    } catch (const EImapError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
    }
    // A rejected search leaves no partial list behind, so a caller that catches the exception
    // cannot go on to work with it.
    QVERIFY(imap.searchResult().isEmpty());
    imap.close();
    // The scripts do not say how the connection ends after the error, so the peer's list of
    // failures is not checked here.
    peer.finish();
}

namespace {

// Hands out one byte at a time with a pause before each, well inside any read time-out.
class TDrippingConnection : public TMemoryConnection {
public:
    using TMemoryConnection::TMemoryConnection;
    // Asking the base class for at most one byte forces a read for each byte. At 50 ms apiece this
    // is about 20 bytes per second, and no single read comes near the time-out of one second.
    QByteArray read(qint64 maxBytes) override {
        if (readCalls() > 0)
            QThread::msleep(50);
        return TMemoryConnection::read(qMin<qint64>(maxBytes, 1));
    }
};

class TDrippingFactory : public TConnectionFactory {
public:
    // The endpoint is ignored, as the data comes from memory. PREAUTH makes the connection usable
    // without a LOGIN. The 20 status lines have 17 bytes each, so reading all 340 would take about
    // 17 seconds, and no tagged reply is among them.
    std::unique_ptr<TConnection> open(const TEndpoint&) override {
        return std::make_unique<TDrippingConnection>(
            QList<QByteArray>{"* PREAUTH hi\r\n", QByteArray("* OK still here\r\n").repeated(20)});
    }
};

} // namespace

// Each byte arrives within the read time-out; the average rate after it ends the command.
void TestImapClientWire::givesUpOnADrippingServer() {
    TImapClient imap(std::make_shared<TDrippingFactory>());
    TEndpoint endpoint;
    endpoint.host = QStringLiteral("127.0.0.1");
    endpoint.readTimeoutSeconds = 1;
    imap.setEndpoint(endpoint);
    // connect() reads just the greeting of 14 bytes, which takes well under a second even at this
    // pace. The slow part falls within the NOOP.
    imap.connect();
    try {
        imap.noop();
        // Reached only if noop() returns normally, which would mean that the client had read on
        // without watching the rate.
        QFAIL("the dripping reply was waited for to its end");
    } catch (const EConnectionError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("bytes per second or more on average"), e.what());
    }
    QCOMPARE(imap.state(), TImapClient::State::Dropped);
}

// The rate rule holds from the greeting on, and replies nobody asked for do not count toward it:
// a steady flow of them (here about 2 KiB/s, above the rate) ends the command as silence would.
void TestImapClientWire::givesUpOnTrickles_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("command");

    // One line is 187 bytes: five for "* OK ", 180 of filler and two for the line end. The filler
    // brings the flow above the minimum rate, so a client that counted these bytes as progress
    // would keep waiting.
    const QString unasked =
        QStringLiteral("repeat 100 * OK ") + QString(180, u'x') + QStringLiteral("\\r\\n\n");
    // clang-format off
    QTest::newRow("greeting dripped") << "drip 300 * OK IMAP4rev1 ready\\r\\n\n" << "connect";
    QTest::newRow("login answered by unasked replies") << "S: * OK ready\nC: C1 LOGIN \"alice\" \"secret\"\n" + unasked << "login";
    // The PREAUTH greeting saves the login, so NOOP is the first command and has the tag C1.
    QTest::newRow("noop answered by unasked replies") << "S: * PREAUTH hi\nC: C1 NOOP\n" + unasked << "noop";
    QTest::newRow("unasked flags during a search")
        << Selected + "C: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nrepeat 100 * FLAGS (" + QString(180, u'k') + ")\\r\\n\n" << "search";
    // Here the reply is the one asked for but comes too slowly. Being wanted does not exempt it
    // from the rate.
    QTest::newRow("fetch answer dripped") << Selected + "C: C4 FETCH 1 (UID)\ndrip 300 * 1 FETCH (UID 7)\\r\\n\n" << "fetch";
    // clang-format on
}

void TestImapClientWire::givesUpOnTrickles() {
    QFETCH(QString, script);
    QFETCH(QString, command);
    TScriptedPeer peer(script);
    TImapClient imap;
    TEndpoint endpoint = peer.endpoint();
    endpoint.readTimeoutSeconds = 1;
    imap.setEndpoint(endpoint);
    try {
        // The steps of connectAndLogin() are called one by one because the rows fail at different
        // points, the first already within connect().
        imap.connect();
        if (command == u"login") {
            imap.login("alice", "secret");
        } else if (command == u"noop") {
            imap.noop();
        } else if (command != u"connect") {
            QVERIFY(imap.login("alice", "secret").ok());
            // LoggedIn expects CAPABILITY as C2. login() alone does not send it, and without this
            // call the SELECT would carry the wrong tag.
            imap.capability();
            QVERIFY(imap.select("INBOX").ok());
            TImapCommand subject;
            subject.atom("UNDELETED").atom("SUBJECT").string("STOWBOX");
            if (command == u"search")
                imap.search(subject);
            else
                imap.fetch("1", "(UID)");
        }
        QFAIL("the trickle was waited for to its end");
    } catch (const EConnectionError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("bytes per second or more on average"), e.what());
    }
    // Only the connection is checked and not the state, which differs between the rows: a failed
    // greeting leaves NotAuthenticated and a failed command Dropped.
    QVERIFY(!imap.isConnected());
    VERIFY_PEER(peer);
}

// Each response may take what the running command asked for: a small allowance for replies it
// did not ask for, searches by the mailbox's size, and parsed forms counted, not only wire bytes.
void TestImapClientWire::refusesRepliesBeyondWhatWasAsked_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("error");

    // 102400 flags of two bytes each make about 200 KiB, roughly three times the 64 KiB allowance.
    // One row uses the list in full and another cuts it to stay below that size.
    const QString flags = QStringLiteral("(") + QStringLiteral("k ").repeated(100 * 1024) + u')';
    const QString numbers = QStringLiteral(" 1").repeated(10000);
    // clang-format off
    QTest::newRow("unasked flags over the allowance") << Selected + "C: C4 NOOP\nS: * FLAGS " + flags + "\nexpect-close\n" << "noop"
        << "replies of more than 64 KiB are refused where the command did not ask for more";
    // 60000000 bytes would pass the general cap of 64 MiB, but a NOOP asks for no data and so gets
    // the small allowance. The refusal comes from the announced size, before any of the data.
    QTest::newRow("unasked literal announced") << Selected + "C: C4 NOOP\nS: * 1 FETCH (BODY[] {60000000}\nexpect-close\n" << "noop"
        << "sent a reply item of 60000000 bytes; replies of more than 64 KiB are refused";
    QTest::newRow("greeting over the allowance") << "S: * OK " + QString(70000, u'x') + "\nexpect-close\n" << "connect"
        << "replies of more than 64 KiB are refused";
    // About 60000 bytes on the wire are within 64 KiB, but they hold 30000 separate flags. Parsed
    // into objects these need far more memory than their text, so a second limit counts the parsed
    // form.
    QTest::newRow("unasked flags costly to hold") << Selected + "C: C4 NOOP\nS: * FLAGS " + flags.left(60000) + ")\nexpect-close\n" << "noop"
        << "would take more than 1048576 bytes of memory to hold";
    // The allowance for a search grows with the mailbox. For 3 messages it is 11194 bytes, and the
    // 10000 numbers take 20000.
    QTest::newRow("search beyond the mailbox") << Selected + "C: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH" + numbers + "\nexpect-close\n" << "search"
        << "replies of more than 11194 bytes are refused";
    // clang-format on
}

void TestImapClientWire::refusesRepliesBeyondWhatWasAsked() {
    QFETCH(QString, script);
    QFETCH(QString, command);
    QFETCH(QString, error);
    TScriptedPeer peer(script);
    TImapClient imap;
    imap.setEndpoint(peer.endpoint());
    try {
        // In the greeting row this call already throws, and the steps after it are not reached. In
        // the other rows it is followed by the commands that LoggedIn and Selected expect, in
        // their order.
        imap.connect();
        QVERIFY(imap.login("alice", "secret").ok());
        imap.capability();
        QVERIFY(imap.select("INBOX").ok());
        if (command == u"noop") {
            imap.noop();
        } else {
            TImapCommand subject;
            subject.atom("UNDELETED").atom("SUBJECT").string("STOWBOX");
            imap.search(subject);
        }
        QFAIL("the reply was taken");
    } catch (const std::exception& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
    }
    // A refused greeting means that there was never a session to drop, hence the different state
    // for that row.
    QCOMPARE(imap.state(),
             command == u"connect" ? TImapClient::State::NotAuthenticated : TImapClient::State::Dropped);
    // The scripts end with expect-close, so this also confirms that the client closed the
    // connection and did not read on.
    VERIFY_PEER(peer);
}

QTEST_GUILESS_MAIN(TestImapClientWire)
#include "tst_imapclientwire.moc"
