// Folders on servers laid out unlike ours: the personal prefix and separator that NAMESPACE
// reports, the "/" paths mapped to them on the wire, and what a refused SELECT means.
#include "EngineDialogue.h"
#include "storage/EStorageError.h"
#include "storage/UGMailStorage.h"

#include <QtTest>

#include <functional>

namespace {

using namespace EngineDialogue;

// The root check is switched off, so the scripts begin with the operation's own connection; the
// rows about the root run login explicitly.
void Configure(TStorageEngine& engine, const TScriptedPeer& peer) {
    TStorageOptions options;
    options.ConnectTimeout = 5;
    options.ReadTimeout = 5;
    engine.SetOptions(options);
    engine.Configure(false, false, QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("pw"),
                     QStringLiteral("127.0.0.1"), QString(), QString(), peer.port(), 1, false);
}

// What the step threw, or nothing.
QString Attempt(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Leaves out the state's name, so the test that rules this error out does so for any state.
const QString StateErrorStart = QStringLiteral("Unable to execute command, wrong connection state");

// Logged in on a server with Courier's layout (prefix "INBOX.", separator "."), no root at the
// top level; the next tag is C5.
const QString DotLayout = Greeting + QStringLiteral(R"(
    C: C1 LOGIN "alice" "pw"
    S: C1 OK LOGIN completed
    C: C2 CAPABILITY
    S: * CAPABILITY IMAP4rev1 NAMESPACE UIDPLUS MOVE
    S: C2 OK done
    C: C3 NAMESPACE
    S: * NAMESPACE (("INBOX." ".")) NIL (("#shared." "."))
    S: C3 OK done
    C: C4 LIST "" _SB
    S: C4 OK done
)");

// The same server holding a root made at its top level before; the next tag is C5.
const QString DotLayoutOldRoot = QString(DotLayout).replace(
    QStringLiteral("C: C4 LIST \"\" _SB\n"),
    QStringLiteral("C: C4 LIST \"\" _SB\n    S: * LIST (\\HasChildren) \".\" _SB\n"));

// Runs one engine operation by name; returns the folders it gave, if any.
QStringList RunOperation(TStorageEngine& engine, const QString& name) {
    // Two operations, folders and sub-folders, return a list; the others fall through to the empty
    // one below, which their rows expect in the folders column. An unknown name aborts the
    // program.
    if (name == u"login")
        engine.EnsureRootFolder();
    else if (name == u"folders")
        return engine.ListFolders();
    else if (name == u"mkdir a/b")
        engine.CreateFolder(QStringLiteral("a/b"));
    else if (name == u"mkdir /x")
        engine.CreateFolder(QStringLiteral("/x"));
    else if (name == u"mkdir a.b")
        engine.CreateFolder(QStringLiteral("a.b"));
    else if (name == u"mkdir non-ASCII")
        engine.CreateFolder(QStringLiteral("_SB/Pr\u00fcfung/\u00fc"));
    else if (name == u"rmdir")
        engine.DeleteFolder(QStringLiteral("a"));
    else if (name == u"mvdir")
        engine.RenameFolder(QStringLiteral("a"), QStringLiteral("b/c"));
    else if (name == u"ls")
        engine.ListFiles(QStringLiteral("a/b"));
    else if (name == u"ls a/b/")
        engine.ListFiles(QStringLiteral("_SB/a/b/"));
    else if (name == u"sub-folders")
        return engine.SubFolders(QStringLiteral("a"));
    else if (name == u"delete tree")
        engine.DeleteFolderTree(QStringLiteral("a"));
    else
        qFatal("unknown operation %s", qPrintable(name));
    return {};
}

} // namespace

// Callers use / paths with or without the root in front, while the scripts show the names the
// server must see, such as INBOX._SB.a.b for a/b. After DotLayout an operation starts at C5, after
// LoggedIn at C3. As a rule a test runs the engine, compares the commands through Failures(peer),
// and compares what came back, which has to be in / paths again.
class TestFolderLayoutWire : public QObject {
    Q_OBJECT

private slots:
    void dotLayoutDialogues_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("error"); // empty: none; else a part of the message
        QTest::addColumn<QStringList>("folders");

        // With no _SB at the top level in the reply to C4, the root belongs below the personal
        // prefix, so the test for it and its creation both use INBOX._SB.
        QTest::newRow("login creates the root below the prefix")
            << "login"
            << DotLayout +
                   "C: C5 SELECT \"INBOX._SB\"\nS: C5 NO Mailbox doesn't exist\nC: C6 SELECT \"\"\nS: C6 NO "
                   "no\n"
                   "C: C7 CREATE \"INBOX._SB\"\nS: C7 OK done\n" +
                   Logout(8)
            << QString() << QStringList();
        // The LIST reply at C4 shows _SB, so the prefix is left out of the root's name.
        // DotLayoutOldRoot is made by replacing text in DotLayout: if the C4 line there changes
        // its wording or indentation, the replacement finds nothing and this row gets the layout
        // without the old root.
        QTest::newRow("login keeps a root at the top level")
            << "login"
            << DotLayoutOldRoot + "C: C5 SELECT \"_SB\"\nS: C5 OK done\nC: C6 SELECT \"\"\nS: C6 NO no\n" +
                   Logout(7)
            << QString() << QStringList();
        // The prefix goes, dots become slashes and names are decoded: "INBOX._SB.a.b c" gives
        // _SB/a/b c. A \Noselect folder is still listed. INBOX, INBOX.other and the _SB in the
        // shared namespace are not below the root and drop out.
        QTest::newRow("folders come back as / paths")
            << "folders"
            << DotLayout +
                   "C: C5 LIST \"\" *\nS: * LIST () \".\" INBOX\nS: * LIST () \".\" INBOX._SB\n"
                   "S: * LIST (\\Noselect) \".\" INBOX._SB.a\nS: * LIST () \".\" \"INBOX._SB.a.b c\"\n"
                   "S: * LIST () \".\" INBOX._SB.Pr&APw-fung\nS: * LIST () \".\" INBOX.other\n"
                   "S: * LIST () \".\" #shared._SB\nS: C5 OK done\n" +
                   Logout(6)
            << QString() << QStringList{"_SB", "_SB/a", "_SB/a/b c", QStringLiteral("_SB/Pr\u00fcfung")};
        // The counterpart of the row above: with the root at the top level, INBOX._SB.x is the one
        // that lies outside it.
        QTest::newRow("folders below a root at the top level")
            << "folders"
            << DotLayoutOldRoot +
                   "C: C5 LIST \"\" *\nS: * LIST () \".\" INBOX\nS: * LIST () \".\" INBOX._SB.x\n"
                   "S: * LIST () \".\" _SB\nS: * LIST () \".\" _SB.a\nS: C5 OK done\n" +
                   Logout(6)
            << QString() << QStringList{"_SB", "_SB/a"};
        QTest::newRow("mkdir maps the levels")
            << "mkdir a/b" << DotLayout + "C: C5 CREATE \"INBOX._SB.a.b\"\nS: C5 OK done\n" + Logout(6)
            << QString() << QStringList();
        // The leading _SB stands for the root and is not made a level of its own. The two levels
        // after it are encoded separately, with the server's dot between them left as it is.
        QTest::newRow("mkdir encodes each level")
            << "mkdir non-ASCII"
            << DotLayout + "C: C5 CREATE \"INBOX._SB.Pr&APw-fung.&APw-\"\nS: C5 OK done\n" + Logout(6)
            << QString() << QStringList();
        // On this server a.b would mean b inside a. The separator has to be known before the name
        // can be judged, so the connection is made and its layout asked, but no CREATE follows.
        QTest::newRow("a name holding the separator is refused before it is sent")
            << "mkdir a.b" << DotLayout + Logout(5)
            << QStringLiteral("The folder name \"a.b\" contains \".\"") << QStringList();
        // The slash in front leaves an empty name before x, and that is refused instead of being
        // dropped.
        QTest::newRow("an empty level is refused before it is sent")
            << "mkdir /x" << DotLayout + Logout(5)
            << QStringLiteral("The folder path /x has an empty folder name in it.") << QStringList();
        QTest::newRow("rmdir") << "rmdir"
                               << DotLayout + "C: C5 DELETE \"INBOX._SB.a\"\nS: C5 OK done\n" + Logout(6)
                               << QString() << QStringList();
        QTest::newRow("mvdir maps both names")
            << "mvdir"
            << DotLayout + "C: C5 RENAME \"INBOX._SB.a\" \"INBOX._SB.b.c\"\nS: C5 OK done\n" + Logout(6)
            << QString() << QStringList();
        // The search finds nothing, so no FETCH follows and the logout takes C7.
        QTest::newRow("ls selects the mapped name")
            << "ls"
            << DotLayout +
                   "C: C5 SELECT \"INBOX._SB.a.b\"\nS: C5 OK done\n"
                   "C: C6 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH\nS: C6 OK done\n" +
                   Logout(7)
            << QString() << QStringList();
        // The path _SB/a/b/ must lead to the same mailbox as a/b in the row above; the slash at
        // the end does not count as an empty level.
        QTest::newRow("a trailing / names the folder itself")
            << "ls a/b/"
            << DotLayout +
                   "C: C5 SELECT \"INBOX._SB.a.b\"\nS: C5 OK done\n"
                   "C: C6 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH\nS: C6 OK done\n" +
                   Logout(7)
            << QString() << QStringList();
        // The * in the LIST pattern also matches INBOX._SB.ab and the folder itself, so the engine
        // has to drop both. It crosses separators too, which is how a/b/c arrives in the same
        // reply. The \Noselect a/b is kept.
        QTest::newRow("sub-folders at every depth, not names that only begin alike")
            << "sub-folders"
            << DotLayout +
                   "C: C5 LIST \"\" INBOX._SB.a*\nS: * LIST () \".\" INBOX._SB.a\n"
                   "S: * LIST () \".\" INBOX._SB.ab\nS: * LIST (\\Noselect) \".\" INBOX._SB.a.b\n"
                   "S: * LIST () \".\" INBOX._SB.a.b.c\nS: C5 OK done\n" +
                   Logout(6)
            << QString() << QStringList{"_SB/a/b", "_SB/a/b/c"};
        // A folder goes after those inside it: a/b/c, a/b, a/d, then a. This is not the LIST order
        // reversed, which would start with a/d. NONEXISTENT for a/b counts as deleted, since some
        // servers drop a \Noselect parent along with its last child, so the work goes on without
        // an error.
        QTest::newRow("delete tree goes deepest first")
            << "delete tree"
            << DotLayout +
                   "C: C5 LIST \"\" INBOX._SB.a*\nS: * LIST () \".\" INBOX._SB.a\n"
                   "S: * LIST (\\Noselect) \".\" INBOX._SB.a.b\nS: * LIST () \".\" INBOX._SB.a.b.c\n"
                   "S: * LIST () \".\" INBOX._SB.a.d\nS: C5 OK done\n"
                   "C: C6 DELETE \"INBOX._SB.a.b.c\"\nS: C6 OK done\n"
                   "C: C7 DELETE \"INBOX._SB.a.b\"\nS: C7 NO [NONEXISTENT] gone with its last child\n"
                   "C: C8 DELETE \"INBOX._SB.a.d\"\nS: C8 OK done\n"
                   "C: C9 DELETE \"INBOX._SB.a\"\nS: C9 OK done\n" +
                   Logout(10)
            << QString() << QStringList();
        // The refusal for a/b/c rules out its parents, so no DELETE is sent for a/b or a. The
        // sibling a/d is still deleted. The error comes at the end and lists what is left, with
        // the server's reason for a/b/c and the folder inside as the reason for the other two.
        QTest::newRow("delete tree keeps what holds a folder it could not delete")
            << "delete tree"
            << DotLayout +
                   "C: C5 LIST \"\" INBOX._SB.a*\nS: * LIST () \".\" INBOX._SB.a\n"
                   "S: * LIST () \".\" INBOX._SB.a.b\nS: * LIST () \".\" INBOX._SB.a.b.c\n"
                   "S: * LIST () \".\" INBOX._SB.a.d\nS: C5 OK done\n"
                   "C: C6 DELETE \"INBOX._SB.a.b.c\"\nS: C6 NO [NOPERM] Permission denied\n"
                   "C: C7 DELETE \"INBOX._SB.a.d\"\nS: C7 OK done\n" +
                   Logout(8)
            << QStringLiteral("Not all of the folder a could be deleted. Left on the server:\n"
                              "a/b/c: [NOPERM] Permission denied\n"
                              "a/b: a folder inside it is left\n"
                              "a: a folder inside it is left")
            << QStringList();
    }

    void dotLayoutDialogues() {
        QFETCH(QString, operation);
        QFETCH(QString, script);
        QFETCH(QString, error);
        QFETCH(QStringList, folders);
        TScriptedPeer peer(script);
        TStorageEngine engine;
        Configure(engine, peer);
        QStringList listed;
        // If the operation throws, the assignment does not happen and listed stays empty, as the
        // rows with an error expect.
        const QString raised = Attempt([&] { listed = RunOperation(engine, operation); });
        const QString failures = Failures(peer);
        QVERIFY2(failures.isEmpty(), qPrintable(failures + QStringLiteral("\nraised: ") + raised));
        if (error.isEmpty())
            QVERIFY2(raised.isEmpty(), qPrintable(raised));
        else
            QVERIFY2(raised.contains(error), qPrintable(raised));
        QCOMPARE(listed, folders);
    }

    void refusalsNameTheFolderPath_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("check"); // what the engine asks after a refusal without a code
        QTest::addColumn<QString>("message");
        // The reply to a LIST showing that folder a exists. Its tag is C6, so it fits only as the
        // first question after the refused C5.
        const QString a =
            QStringLiteral("C: C6 LIST \"\" INBOX._SB.a\nS: * LIST () \".\" INBOX._SB.a\nS: C6 OK done\n");
        QTest::newRow("create, exists") << "mkdir a/b"
                                        << "NO [ALREADYEXISTS] Mailbox already exists (0.001 secs)"
                                        << QString() << "The folder a/b already exists on the server";
        // ALREADYEXISTS on a rename is about the target, so the message names b/c and not a.
        QTest::newRow("rename onto an existing folder")
            << "mvdir"
            << "NO [ALREADYEXISTS] Target mailbox already exists" << QString()
            << "The folder b/c already exists on the server";
        // The server's text holds its own name for the folder, INBOX._SB.a; the message gives the
        // caller's path instead.
        QTest::newRow("delete, missing") << "rmdir"
                                         << "NO [NONEXISTENT] Mailbox doesn't exist: INBOX._SB.a" << QString()
                                         << "The folder a does not exist on the server";
        QTest::newRow("delete, has children") << "rmdir"
                                              << "NO [HASCHILDREN] Mailbox has children" << QString()
                                              << "The folder a has folders inside it on the server";
        // Without a reply code the engine asks whether the folder exists. It does, so a missing
        // folder is ruled out and the server's own words are passed on.
        QTest::newRow("no code, the folder is there: the server's text after a colon")
            << "rmdir"
            << "NO Permission denied" << a << "Cannot delete the folder \"a\": Permission denied";
        QTest::newRow("no code, the folder is missing")
            << "rmdir"
            << "NO Mailbox does not exist" << QStringLiteral("C: C6 LIST \"\" INBOX._SB.a\nS: C6 OK done\n")
            << "The folder a does not exist on the server";
        // For a create the same question reads the other way round: finding the folder explains
        // the refusal.
        QTest::newRow("no code, the new folder is there")
            << "mkdir a/b"
            << "NO Mailbox already exists"
            << QStringLiteral(
                   "C: C6 LIST \"\" INBOX._SB.a.b\nS: * LIST () \".\" INBOX._SB.a.b\nS: C6 OK done\n")
            << "The folder a/b already exists on the server";
        // A rename can fail on either name, so the source is asked about first and then the
        // target. Both exist, which leaves the target as the cause.
        QTest::newRow("no code, rename onto an existing folder")
            << "mvdir"
            << "NO Mailbox already exists"
            << a + QStringLiteral(
                       "C: C7 LIST \"\" INBOX._SB.b.c\nS: * LIST () \".\" INBOX._SB.b.c\nS: C7 OK done\n")
            << "The folder b/c already exists on the server";
    }

    void refusalsNameTheFolderPath() {
        QFETCH(QString, operation);
        QFETCH(QString, reply);
        QFETCH(QString, check);
        QFETCH(QString, message);
        const QString command = operation == u"mkdir a/b" ? QStringLiteral("CREATE \"INBOX._SB.a.b\"")
                                : operation == u"mvdir"
                                    ? QStringLiteral("RENAME \"INBOX._SB.a\" \"INBOX._SB.b.c\"")
                                    : QStringLiteral("DELETE \"INBOX._SB.a\"");
        // C5 is the refused command and the questions after it start at C6, so the logout takes 6
        // plus their number: 6 with no check, 7 with one LIST, 8 for the rename that asks twice.
        const int next = 6 + int(check.count(QStringLiteral("C: ")));
        TScriptedPeer peer(DotLayout + QStringLiteral("C: C5 %1\nS: C5 %2\n").arg(command, reply) + check +
                           Logout(next));
        TStorageEngine engine;
        Configure(engine, peer);
        try {
            RunOperation(engine, operation);
            QFAIL("the refusal must be an error");
        } catch (const EStorageError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
            // Dropping the first three characters takes off "NO ". A code in brackets stays in the
            // server text even where the message leaves it out.
            QCOMPARE(e.ServerText(), reply.mid(3));
        }
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
    }

    // The second CREATE goes out as C6 with no new NAMESPACE or LIST before it. After the
    // disconnect the full layout exchange is expected again, since what was learnt belongs to the
    // connection that ended.
    void layoutIsAskedOncePerConnection() {
        TScriptedPeer peer(
            DotLayout +
            "C: C5 CREATE \"INBOX._SB.a\"\nS: C5 OK done\nC: C6 CREATE \"INBOX._SB.b\"\nS: C6 OK done\n" +
            Logout(7) + "accept\n" + DotLayout + "C: C5 CREATE \"INBOX._SB.c\"\nS: C5 OK done\n" + Logout(6));
        TStorageEngine engine;
        Configure(engine, peer);
        QVERIFY(engine.ConnectIfNeeded());
        engine.CreateFolder(QStringLiteral("a"));
        engine.CreateFolder(QStringLiteral("b"));
        engine.Disconnect();
        engine.CreateFolder(QStringLiteral("c"));
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
    }

    void refusedSelectNamesTheMissingFolderAndTheNextOperationSelectsAgain() {
        // One connection for both listings, as the CLI holds it: the second must select afresh.
        // The root is the one name that needs no separator, so nothing else is asked first.
        TScriptedPeer peer(LoggedIn +
                           "C: C3 SELECT \"_SB\"\nS: C3 NO [NONEXISTENT] Mailbox doesn't exist: _SB\n"
                           "C: C4 LIST \"\" _SB*\nS: * LIST () \"/\" _SBX\nS: C4 OK done\n"
                           "C: C5 SELECT \"_SB\"\nS: * OK [UIDVALIDITY 3] ok\nS: C5 OK [READ-WRITE] done\n"
                           "C: C6 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH\nS: C6 OK done\n" +
                           Logout(7));
        TStorageEngine engine;
        Configure(engine, peer);
        QVERIFY(engine.ConnectIfNeeded());
        const QString first = Attempt([&] { engine.ListFiles(QStringLiteral("/")); });
        // A SEARCH sent or attempted with no mailbox selected would end in the state error, which
        // hides the cause. The LIST reply holds just _SBX, a name that merely begins like the
        // root, so the folder has to be reported as missing.
        QVERIFY2(!first.contains(StateErrorStart), qPrintable(first));
        QVERIFY2(first.startsWith(QStringLiteral("The folder / does not exist on the server")),
                 qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("Mailbox doesn't exist")), qPrintable(first));
        TFileInfos files;
        const QString second = Attempt([&] { files = engine.ListFiles(QStringLiteral("/")); });
        QVERIFY2(second.isEmpty(), qPrintable(second));
        QVERIFY(files.isEmpty());
        // ConnectIfNeeded above keeps the connection open over both listings, so the scripted
        // logout waits for this call.
        engine.Disconnect();
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
    }

    void refusedSelectInItsOwnConnectionRaisesTheMissingFolder_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("download") << "download";
        QTest::newRow("delete files") << "delete files";
        QTest::newRow("move files") << "move files";
    }

    // The refusal has no reply code, so the empty LIST at C5 is what shows that the folder is
    // missing. The three operations share one script because they all stop at the SELECT.
    void refusedSelectInItsOwnConnectionRaisesTheMissingFolder() {
        QFETCH(QString, operation);
        TScriptedPeer peer(LoggedIn +
                           "C: C3 LIST \"\" \"\"\nS: * LIST (\\Noselect) \"/\" \"\"\nS: C3 OK done\n"
                           "C: C4 SELECT \"_SB/x/gone\"\nS: C4 NO Mailbox doesn't exist\n"
                           "C: C5 LIST \"\" _SB/x/gone*\nS: C5 OK done\n" +
                           Logout(6));
        TStorageEngine engine;
        Configure(engine, peer);
        // Uid and UidValidity do not reach the wire here: the mailbox cannot be selected, so no
        // command for the message follows.
        auto file = std::make_shared<TFileInfo>();
        file->Mailbox = QStringLiteral("_SB/x/gone");
        file->FileName = QStringLiteral("f.txt");
        file->Uid = 5;
        file->UidValidity = 3;
        const QString raised = Attempt([&] {
            if (operation == u"download")
                engine.DownloadFile(*file, QDir::temp().filePath(QStringLiteral("stowbox-never-written")));
            else if (operation == u"delete files")
                engine.DeleteFiles(QStringLiteral("x/gone"), {file});
            else
                engine.MoveFiles(TFileInfos{file}, QStringLiteral("x/gone"), QStringLiteral("y"));
        });
        // The file's Mailbox is _SB/x/gone, but the message must give the path without the root.
        QVERIFY2(raised.startsWith(QStringLiteral("The folder x/gone does not exist on the server")),
                 qPrintable(raised));
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
    }

    // Either attribute marks a name that cannot be selected and exists as a parent of others;
    // servers differ in which one they send.
    void placeholderListsNothingWithoutError_data() {
        QTest::addColumn<QString>("attributes");
        QTest::newRow("\\Noselect") << "\\Noselect \\HasChildren";
        QTest::newRow("\\NonExistent") << "\\NonExistent \\HasChildren";
    }

    // The refused SELECT is followed by the same LIST as for a missing folder, but here the reply
    // includes _SB/p itself with its attribute. That makes it a folder without messages of its
    // own, so the listing is empty and raises nothing.
    void placeholderListsNothingWithoutError() {
        QFETCH(QString, attributes);
        TScriptedPeer peer(LoggedIn +
                           "C: C3 LIST \"\" \"\"\nS: * LIST (\\Noselect) \"/\" \"\"\nS: C3 OK done\n"
                           "C: C4 SELECT \"_SB/p\"\nS: C4 NO [CANNOT] Mailbox isn't selectable\n"
                           "C: C5 LIST \"\" _SB/p*\nS: * LIST (" +
                           attributes + ") \"/\" _SB/p\nS: * LIST () \"/\" _SB/p/q\nS: C5 OK done\n" +
                           Logout(6));
        TStorageEngine engine;
        Configure(engine, peer);
        TFileInfos files;
        const QString raised = Attempt([&] { files = engine.ListFiles(QStringLiteral("_SB/p")); });
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        QVERIFY(files.isEmpty());
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
    }
};

// Runs the tests with a QCoreApplication, as no widgets or windows are involved. The moc output is
// included below because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestFolderLayoutWire)
#include "tst_folderlayoutwire.moc"
