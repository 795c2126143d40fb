// The engine's exchanges with a scripted IMAP server: exact commands, and what a real server
// will not do (refuse at will, drop, send garbage).
#include "EngineDialogue.h"
#include "storage/EStorageError.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/EImapError.h"

#include <QtTest>

namespace {

using namespace EngineDialogue;

// Expected part of the error when a command is not allowed in the connection's state; the
// refused-login row passes Non Authenticated.
QString StateError(const QString& state) {
    return QStringLiteral("Unable to execute command, wrong connection state;Current connection state: %1.")
        .arg(state);
}

// With ensureRoot true the script needs a whole connection for the root check ahead of the one for
// the operation, as in operationInsideAnotherKeepsTheConnection. The other tests pass false and
// script the operation alone.
void Configure(TStorageEngine& engine, const TScriptedPeer& peer, bool ensureRoot) {
    TStorageOptions options;
    options.ConnectTimeout = 5;
    options.ReadTimeout = 5;
    engine.SetOptions(options);
    engine.Configure(ensureRoot, false, QStringLiteral("127.0.0.1"), QStringLiteral("alice"),
                     QStringLiteral("pw"), QStringLiteral("127.0.0.1"), QString(), QString(), peer.port(), 1,
                     false);
}

// Runs one engine operation by name, so a table row can say which one it exercises; returns the
// folders a listing of folders gave.
QStringList RunOperation(TStorageEngine& engine, const QString& name) {
    // The names must match the operation column of dialogues_data exactly. An unknown one ends the
    // program through qFatal, so a misspelt row cannot pass by doing nothing.
    if (name == u"login")
        engine.EnsureRootFolder();
    else if (name == u"folders")
        return engine.ListFolders();
    else if (name == u"create")
        engine.CreateFolder(QStringLiteral("a \"b\" \\c"));
    else if (name == u"create _SBx")
        engine.CreateFolder(QStringLiteral("_SBx"));
    else if (name == u"delete")
        engine.DeleteFolder(QStringLiteral("old"));
    else if (name == u"rename")
        engine.RenameFolder(QStringLiteral("_SB/a"), QStringLiteral("b"));
    else if (name == u"list files")
        engine.ListFiles(QStringLiteral("/"));
    else
        qFatal("unknown operation %s", qPrintable(name));
    return {};
}

} // namespace

// Each test writes the whole conversation first, starts a TScriptedPeer with it, runs the engine
// and then asks Failures(peer) whether the exchange went as scripted. Tags count up from C1 in
// each connection: LoggedIn leaves C3 as the next one, and Logout takes the first tag left over. A
// command added to a script therefore shifts the tags behind it, the one given to Logout included.
class TestEngineWire : public QObject {
    Q_OBJECT

private slots:
    void dialogues_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("error"); // empty: none; else a part of the message
        QTest::addColumn<QStringList>("folders");

        // The SELECT of an empty name is meant to be refused: in IMAP a failed SELECT leaves no
        // mailbox selected, so the root does not stay open after the check. That NO must not
        // surface as an error.
        QTest::newRow("login, root exists") << "login"
                                            << LoggedIn +
                                                   "C: C3 SELECT \"_SB\"\nS: C3 OK [READ-WRITE] done\n"
                                                   "C: C4 SELECT \"\"\nS: C4 NO no such mailbox\n" +
                                                   Logout(5)
                                            << QString() << QStringList();
        QTest::newRow("login, root created in the same connection")
            << "login"
            << LoggedIn +
                   "C: C3 SELECT \"_SB\"\nS: C3 NO no such mailbox\nC: C4 SELECT \"\"\nS: C4 NO no\n"
                   "C: C5 CREATE \"_SB\"\nS: C5 OK created\n" +
                   Logout(6)
            << QString() << QStringList();
        // CAPABILITY is still asked after the refused LOGIN, but the state error comes before any
        // SELECT reaches the wire, so the logout takes C3.
        QTest::newRow("refused login: state error, nothing else sent")
            << "login"
            << Greeting +
                   "C: C1 LOGIN \"alice\" \"pw\"\nS: C1 NO [AUTHENTICATIONFAILED] Authentication failed.\n"
                   "C: C2 CAPABILITY\nS: * CAPABILITY IMAP4rev1\nS: C2 OK done\n" +
                   Logout(3)
            << StateError(QStringLiteral("Non Authenticated")) << QStringList();
        // A mailbox whose name merely begins like the root is not one of the folders.
        QTest::newRow("folders: names below the root in server order")
            << "folders"
            << LoggedIn +
                   "C: C3 LIST \"\" *\nS: * LIST () \"/\" INBOX\nS: * LIST (\\HasChildren) \"/\" _SB\n"
                   "S: * LIST () \"/\" \"_SB/a b\"\nS: * LIST () \"/\" {6}\nS= _SB/\"q\\r\\n\n"
                   "S: * LIST () \"/\" _SBX\nS: C3 OK done\n" +
                   Logout(4)
            << QString() << QStringList{"_SB", "_SB/a b", "_SB/\"q"};
        // The folder is a "b" \c; inside an IMAP quoted string both the quote and the backslash
        // need a backslash before them, giving "_SB/a \"b\" \\c" on the wire.
        QTest::newRow("create quotes the name")
            << "create"
            << LoggedIn + SeparatorAsked(3) + "C: C4 CREATE \"_SB/a \\\"b\\\" \\\\c\"\nS: C4 OK done\n" +
                   Logout(5)
            << QString() << QStringList();
        // Only _SB itself or a path starting with _SB/ already includes the root. _SBx does
        // neither, so it becomes _SB/_SBx and not a second folder at the top level.
        QTest::newRow("a name that begins like the root is a folder below it")
            << "create _SBx"
            << LoggedIn + SeparatorAsked(3) + "C: C4 CREATE \"_SB/_SBx\"\nS: C4 OK done\n" + Logout(5)
            << QString() << QStringList();
        // The reply code NONEXISTENT becomes a message that names the folder as the caller gave
        // it, old, and not as _SB/old.
        QTest::newRow("refused delete carries the reply")
            << "delete"
            << LoggedIn + SeparatorAsked(3) +
                   "C: C4 DELETE \"_SB/old\"\nS: C4 NO [NONEXISTENT] Mailbox doesn't exist\n" + Logout(5)
            << QStringLiteral("The folder old does not exist on the server") << QStringList();
        // The old name comes with the root and the new one without it (_SB/a and b); both must end
        // up below _SB.
        QTest::newRow("rename maps both names")
            << "rename"
            << LoggedIn + SeparatorAsked(3) + "C: C4 RENAME \"_SB/a\" \"_SB/b\"\nS: C4 OK done\n" + Logout(5)
            << QString() << QStringList();
        // There is no Logout here: the server closes with C3 still unanswered, and the error must
        // explain the BYE.
        QTest::newRow("unasked BYE mid-command")
            << "folders" << LoggedIn + "C: C3 LIST \"\" *\nS: * BYE idle for too long\nclose\n"
            << QStringLiteral(
                   "Server has gracefully disconnected you, possibly because the connection was idle for too "
                   "long.")
            << QStringList();
        // The attribute list lacks its closing parenthesis. The error has to contain the line as
        // the server sent it.
        QTest::newRow("malformed reply quotes the line")
            << "folders" << LoggedIn + "C: C3 LIST \"\" *\nS: * LIST (\\Noselect \"/\" _SB\nclose\n"
            << QStringLiteral("* LIST (\\Noselect \"/\" _SB") << QStringList();
    }

    void dialogues() {
        QFETCH(QString, operation);
        QFETCH(QString, script);
        QFETCH(QString, error);
        QFETCH(QStringList, folders);
        TScriptedPeer peer(script);
        TStorageEngine engine;
        Configure(engine, peer, false);
        QString raised;
        QStringList listed;
        try {
            listed = RunOperation(engine, operation);
        } catch (const std::exception& e) {
            raised = QString::fromUtf8(e.what());
        }
        // The peer's view is checked before the engine's error, because a command that strays from
        // the script can itself cause that error; the message shows both.
        const QString failures = Failures(peer);
        QVERIFY2(failures.isEmpty(), qPrintable(failures + QStringLiteral("\nraised: ") + raised));
        if (error.isEmpty())
            QVERIFY2(raised.isEmpty(), qPrintable(raised));
        else
            QVERIFY2(raised.contains(error), qPrintable(raised));
        QCOMPARE(listed, folders);
        // Holds for the rows that raise an error as well: an operation that opened the connection
        // must not leave it open when it fails.
        QVERIFY(!engine.Imap().isConnected());
    }

    // Both replies give the same messages in the same order: the range in 9,4:5 expands to 9, 4,
    // 5. The TAG of the ESEARCH has to name the SEARCH command, C4.
    void listingTakesOneSearchAndOneFetchAndKeepsSearchOrder_data() {
        QTest::addColumn<QString>("searchReply");
        QTest::newRow("SEARCH") << QStringLiteral("* SEARCH 9 4 5");
        // An IMAP4rev2 server answers with ESEARCH only.
        QTest::newRow("ESEARCH") << QStringLiteral("* ESEARCH (TAG \"C4\") ALL 9,4:5");
    }

    // Follows one order through three steps: the search finds 9, 4, 5; the FETCH asks for the
    // sorted, shortened set 4:5,9 and is answered as 4, 5, 9; the listing must come out as 9, 4, 5
    // again.
    void listingTakesOneSearchAndOneFetchAndKeepsSearchOrder() {
        QFETCH(QString, searchReply);
        // The attachment is given as 4 octets for every message, so the sizes 5 and 9 in the
        // result have to come from the subject.
        const QByteArray structure =
            R"((("text" "plain" NIL NIL NIL "7bit" 19 1 NIL NIL NIL NIL))"
            R"(("application" "octet-stream" ("name" "%1.crp") NIL NIL "base64" 4 1 NIL NIL NIL NIL))"
            R"( "mixed" ("boundary" "b") NIL NIL NIL))";
        const auto fetchReply = [&](int number, int uid, const char* name, int size) {
            // The literal's length is taken from these raw bytes, before the line ends are spelled
            // out for the script. For four and 4 the header has 28 bytes, so {28} is announced;
            // the escaped text is 32 characters long and would give a wrong count.
            const QByteArray header =
                "Subject: STOWBOX:" + QByteArray(name) + ":," + QByteArray::number(size) + "\r\n\r\n";
            return QStringLiteral(
                       "S: * %1 FETCH (UID %2 BODY[HEADER.FIELDS (SUBJECT DATE X-STOWBOX-CHUNK)] {%3}\nS= %4 "
                       "BODYSTRUCTURE %5)\\r\\n\n")
                .arg(number)
                .arg(uid)
                .arg(header.size())
                .arg(QString::fromLatin1(header).replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n")),
                     QString::fromLatin1(structure).arg(QLatin1String(name)));
        };
        TScriptedPeer peer(LoggedIn +
                           "C: C3 SELECT \"_SB\"\nS: * OK [UIDVALIDITY 7] ok\nS: C3 OK [READ-WRITE] done\n"
                           "C: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: " +
                           searchReply +
                           "\nS: C4 OK done\n"
                           "C: C5 FETCH 4:5,9 (UID BODY.PEEK[HEADER.FIELDS (SUBJECT DATE X-STOWBOX-CHUNK)] "
                           "BODYSTRUCTURE)\n" +
                           fetchReply(4, 40, "four", 4) + fetchReply(5, 50, "five", 5) +
                           fetchReply(9, 90, "nine", 9) + "S: C5 OK done\n" + Logout(6));
        TStorageEngine engine;
        Configure(engine, peer, false);
        const TFileInfos files = engine.ListFiles(QStringLiteral("/"));
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
        QStringList seen;
        for (const auto& file : files)
            seen << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(file->MessageNumber)
                        .arg(file->Uid)
                        .arg(file->UidValidity)
                        .arg(file->FileName)
                        .arg(file->Size);
        // The 7 comes from the UIDVALIDITY in the SELECT reply, since the FETCH replies do not
        // carry it.
        QCOMPARE(seen, (QStringList{QStringLiteral("9 90 7 nine 9"), QStringLiteral("4 40 7 four 4"),
                                    QStringLiteral("5 50 7 five 5")}));
    }

    // A server may send one message's items in several responses, and a long set of found
    // messages goes in more than one FETCH; the entries come out as from one reply, in search order.
    void listingJoinsSplitRepliesAndLongSets() {
        const QByteArray structure =
            R"((("text" "plain" NIL NIL NIL "7bit" 19 1 NIL NIL NIL NIL))"
            R"(("application" "octet-stream" ("name" "%1.crp") NIL NIL "base64" 4 1 NIL NIL NIL NIL))"
            R"( "mixed" ("boundary" "b") NIL NIL NIL))";
        // Unlike fetchReply above, this gives the header item alone, so that a message's items can
        // be spread over several responses.
        const auto header = [](const char* name, int size) {
            const QByteArray text =
                "Subject: STOWBOX:" + QByteArray(name) + ":," + QByteArray::number(size) + "\r\n\r\n";
            return QStringLiteral("BODY[HEADER.FIELDS (SUBJECT DATE X-STOWBOX-CHUNK)] {%1}\nS= %2")
                .arg(text.size())
                .arg(QString::fromLatin1(text).replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n")));
        };
        const auto body = [&](const char* name) {
            return QStringLiteral("BODYSTRUCTURE ") + QString::fromLatin1(structure).arg(QLatin1String(name));
        };
        // Every other message of 2,001 found: a set too long for one command.
        QStringList found, first, second;
        // Odd numbers cannot be joined into ranges, so the set stays long. Numbers 1 to 3421 are
        // 1,711 entries, 7,999 characters with their commas; adding 3423 would make 8,004. The
        // other 290 go into the second FETCH. If the engine's limit on the length of a set
        // changes, this cut has to move with it.
        for (int number = 1; number <= 4001; number += 2)
            (number < 3423 ? first : second) << QString::number(number);
        found = first + second;
        // Message 3 arrives in three parts with message 1 in between, and its FLAGS response must
        // not discard the UID and header already received. Message 4001 sends its items in another
        // order. The remaining messages found get no FETCH reply and must simply be absent from
        // the listing.
        TScriptedPeer peer(LoggedIn + "C: C3 SELECT \"_SB\"\nS: * OK [UIDVALIDITY 7] ok\nS: C3 OK done\n" +
                           "C: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH " + found.join(' ') +
                           "\nS: C4 OK done\n" + "C: C5 FETCH " + first.join(',') +
                           " (UID BODY.PEEK[HEADER.FIELDS (SUBJECT DATE X-STOWBOX-CHUNK)] BODYSTRUCTURE)\n" +
                           "S: * 3 FETCH (UID 30 " + header("three", 3) + ")\\r\\n\n" +
                           "S: * 1 FETCH (UID 10 " + header("one", 1) + " " + body("one") +
                           ")\\r\\n\nS: * 3 FETCH (FLAGS (\\Seen))\n" + "S: * 3 FETCH (" + body("three") +
                           ")\nS: C5 OK done\n" + "C: C6 FETCH " + second.join(',') +
                           " (UID BODY.PEEK[HEADER.FIELDS (SUBJECT DATE X-STOWBOX-CHUNK)] BODYSTRUCTURE)\n" +
                           "S: * 4001 FETCH (" + body("last") + " UID 4010 " + header("last", 7) +
                           ")\\r\\n\nS: C6 OK done\n" + Logout(7));
        TStorageEngine engine;
        Configure(engine, peer, false);
        const TFileInfos files = engine.ListFiles(QStringLiteral("/"));
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
        QStringList seen;
        for (const auto& file : files)
            seen << QStringLiteral("%1 %2 %3 %4")
                        .arg(file->MessageNumber)
                        .arg(file->Uid)
                        .arg(file->FileName)
                        .arg(file->Size);
        QCOMPARE(seen, (QStringList{QStringLiteral("1 10 one 1"), QStringLiteral("3 30 three 3"),
                                    QStringLiteral("4001 4010 last 7")}));
    }

    // &APw- is ü in IMAP's modified UTF-7. In &-bad& the last & opens a sequence that is not
    // closed, so the whole name stays as sent instead of being decoded halfway to &bad&. Inbox is
    // not below the root and drops out.
    void listedFoldersKeepServerOrderAndDecodeNames() {
        TScriptedPeer peer(
            LoggedIn +
            "C: C3 LIST \"\" *\nS: * LIST () \"/\" \"_SB/Pr&APw-fung\"\n"
            "S: * LIST () \"/\" _SB\nS: * LIST () \"/\" \"_SB/&-bad&\"\nS: * LIST () \"/\" Inbox\n"
            "S: C3 OK done\n" +
            Logout(4));
        TStorageEngine engine;
        Configure(engine, peer, false);
        const QStringList folders = engine.ListFolders();
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
        QCOMPARE(folders, (QStringList{QStringLiteral("_SB/Prüfung"), QStringLiteral("_SB"),
                                       QStringLiteral("_SB/&-bad&")}));
    }

    void operationInsideAnotherKeepsTheConnection() {
        // EnsureRootFolder's CREATE runs inside its connection; the outer call closes it once.
        TScriptedPeer peer(LoggedIn +
                           "C: C3 SELECT \"_SB\"\nS: C3 NO none\nC: C4 SELECT \"\"\nS: C4 NO none\n"
                           "C: C5 CREATE \"_SB\"\nS: C5 OK done\n" +
                           Logout(6) + "accept\n" + LoggedIn + "C: C3 LIST \"\" *\nS: C3 OK done\n" +
                           Logout(4));
        TStorageEngine engine;
        // True brings in the root check. A nested operation that closed the connection on its own
        // would send LOGOUT before the CREATE and break the script.
        Configure(engine, peer, true);
        engine.ListFolders(); // a later operation connects afresh
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
    }

    void nextOperationReconnectsAfterADrop() {
        TScriptedPeer peer(LoggedIn + "C: C3 LIST \"\" *\nreset\naccept\n" + LoggedIn +
                           "C: C3 LIST \"\" *\nS: * LIST () \"/\" _SB\nS: C3 OK done\n" + Logout(4));
        TStorageEngine engine;
        Configure(engine, peer, false);
        QVERIFY_THROWS_EXCEPTION(std::exception, engine.ListFolders());
        // The engine must have noticed the drop, or the next listing would try the dead connection
        // instead of logging in again with tags from C1.
        QVERIFY(!engine.Imap().isConnected());
        QCOMPARE(engine.ListFolders(), QStringList{QStringLiteral("_SB")});
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
    }

    void folderExistsRestoresTheEarlierSelection() {
        // Inside one connection: the tested mailbox, then the one selected before.
        TScriptedPeer peer(LoggedIn + SeparatorAsked(3) +
                           "C: C4 SELECT \"_SB/a\"\nS: C4 OK done\n"
                           "C: C5 SELECT \"_SB/missing\"\nS: C5 NO no such mailbox\n"
                           "C: C6 SELECT \"_SB/a\"\nS: C6 OK done\n" +
                           Logout(7));
        TStorageEngine engine;
        Configure(engine, peer, false);
        // Holding the connection open here keeps the calls below from logging in and out one by
        // one, so the selection lasts from one to the next.
        QVERIFY(engine.ConnectIfNeeded());
        engine.SelectFolder(QStringLiteral("a"));
        // The test for existence is itself a SELECT. Its refusal leaves nothing selected, so _SB/a
        // has to be selected again as C6.
        QVERIFY(!engine.FolderExists(QStringLiteral("_SB/missing")));
        QCOMPARE(engine.Imap().selectedMailbox(), QStringLiteral("_SB/a"));
        // The script ends with the logout, so this has to come before the peer is asked for
        // failures.
        engine.Disconnect();
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
    }
};

QTEST_GUILESS_MAIN(TestEngineWire)
#include "tst_enginewire.moc"
