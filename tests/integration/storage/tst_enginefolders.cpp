// The engine's login and folder operations against the real mail stack (bob's account).
#include "TMailStack.h"
#include "storage/EStorageError.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/EImapError.h"
#include "storage/net/ECertificateError.h"
#include "storage/net/TConnectionFactory.h"

#include <QtTest>

namespace {

// Verifies the server's certificate against a name it does not carry.
class TWrongNameFactory : public TConnectionFactory {
public:
    // Works on a copy because the caller's endpoint is const. Only the name to verify changes, so
    // the connection still reaches the real server and the certificate check alone can fail.
    std::unique_ptr<TConnection> open(const TEndpoint& endpoint) override {
        TEndpoint other = endpoint;
        other.verifyName = QStringLiteral("wrong-name.example.test");
        return TConnectionFactory::open(other);
    }
};

} // namespace

// Each test builds its own engines, but all of them work on one account on the server, so folders
// outlive the test that made them. Tests therefore delete what they create, or empty the account
// where they need a known start.
class TestEngineFolders : public QObject {
    Q_OBJECT

private:
    // Empty until init() fills it. QtTest calls init() before each test function and each data
    // row, so tests may dereference it unchecked.
    std::optional<TMailStack> FStack;

    // With ensureRoot true this call already logs in, so login and certificate errors come out of
    // here. With false the root is not asked for, and the tests let a later operation make the
    // connection.
    void Configure(TStorageEngine& engine, bool ensureRoot, const QString& password, bool trustCa = true) {
        TStorageOptions options;
        options.CaFile = trustCa ? FStack->CaFile : QString();
        options.ConnectTimeout = 10;
        options.ReadTimeout = 30;
        // The options go in first: Configure may connect at once, and by then the CA file and
        // timeouts must be in place.
        engine.SetOptions(options);
        engine.Configure(ensureRoot, true, FStack->Host, FStack->User2, password, FStack->Host, FStack->User2,
                         password, FStack->ImapsPort, FStack->SubmissionPort, true);
    }

    // Removes every folder below the root, deepest first, and the root itself.
    void RemoveAllFolders() {
        TStorageEngine engine;
        // Passing false keeps this login from making again the root that is about to be deleted.
        Configure(engine, false, FStack->Password2);
        QStringList folders = engine.ListFolders();
        // Depth is the number of slashes: _SB/a/b (2) sorts before _SB/a (1), and _SB (0) comes
        // last. The order among folders of equal depth does not matter.
        std::sort(folders.begin(), folders.end(),
                  [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
        for (const QString& folder : folders) {
            // The try sits inside the loop, so one refused folder does not keep the others from
            // being deleted.
            try {
                engine.DeleteFolder(folder);
            } catch (const EStorageError&) {
                // A \Noselect parent goes once its children have gone.
            }
        }
    }

private slots:
    void init() {
        QString problem;
        // On failure the optional stays empty and problem holds the reason. A QFAIL in init()
        // makes QtTest pass over the test function it was preparing.
        FStack = TMailStack::Required(problem);
        if (!FStack)
            QFAIL(qPrintable(problem));
    }

    void loginWithAGoodPasswordCreatesTheRootOnce() {
        // Without this, a root left by an earlier test would make the CREATE counted below
        // unnecessary.
        RemoveAllFolders();
        // Declared before the engine, so it outlives the hook that holds a reference to it.
        QStringList sent;
        TStorageEngine engine;
        engine.SetTraceHook([&](const QString& line) {
            // The prefix is 8 characters long. What mid(8) leaves starts with the command's tag,
            // for example: C3 CREATE "_SB".
            if (line.startsWith(u"IMAP C: "))
                sent << line.mid(8);
        });
        Configure(engine, true, FStack->Password2);
        QVERIFY(!engine.Imap().isConnected());
        // Anchored at the tag, so the word CREATE inside some other command's arguments is not
        // counted.
        const QStringList created = sent.filter(QRegularExpression(QStringLiteral("^C\\d+ CREATE ")));
        // The root sits where the server keeps personal folders ("_SB" or "INBOX._SB").
        const QString root = engine.ServerMailboxName(QStringLiteral("/"));
        QVERIFY2(root.endsWith(u"_SB"), qPrintable(root));
        QCOMPARE(created.size(), 1);
        QVERIFY2(created.first().endsWith(QStringLiteral(" CREATE \"%1\"").arg(root)),
                 qPrintable(created.first()));
        QVERIFY2(!sent.join(u'\n').contains(FStack->Password2), "the trace shows the password");

        // Forgets the first login, so that the filter below sees only what the second one sends.
        // Now that the root exists, no CREATE may appear.
        sent.clear();
        Configure(engine, true, FStack->Password2);
        QVERIFY(sent.filter(QStringLiteral("CREATE")).isEmpty());
        // ListFolders gives the engine's own path, _SB, even where the server's name for it is
        // INBOX._SB.
        QCOMPARE(engine.ListFolders(), QStringList{QStringLiteral("_SB")});
    }

    void loginWithAWrongPasswordFailsAndLeavesNothingOpen() {
        TStorageEngine engine;
        try {
            Configure(engine, true, QStringLiteral("not the password"));
            QFAIL("a wrong password must not log in");
        } catch (const EImapError& e) {
            QCOMPARE(
                QString::fromUtf8(e.what()),
                QStringLiteral("Unable to execute command, wrong connection state;Current connection state: "
                               "Non Authenticated."));
            QCOMPARE(e.Kind(), TErrorKind::ekLoginRefused);
            // The server's words reach the caller in two ways, through the exception and through
            // the engine, and the two must agree.
            QCOMPARE(e.ServerText(), engine.LoginRefusal());
        }
        QVERIFY(!engine.Imap().isConnected());
        QVERIFY2(!engine.LoginRefusal().isEmpty(), "the server's reason is kept for the user");
        // The next operation with the right password connects afresh.
        Configure(engine, false, FStack->Password2);
        // Returning without an exception is the check here.
        engine.ListFolders();
    }

    void certificateChecks_data() {
        QTest::addColumn<bool>("trustCa");
        QTest::addColumn<bool>("wrongName");
        // Each row breaks one thing only. Here the name is right and the CA is not given; in the
        // next row the CA is given, so only the name can be the cause.
        QTest::newRow("untrusted CA") << false << false;
        QTest::newRow("wrong host name") << true << true;
    }

    void certificateChecks() {
        QFETCH(bool, trustCa);
        QFETCH(bool, wrongName);
        TStorageEngine engine(wrongName ? std::make_shared<TWrongNameFactory>() : nullptr);
        try {
            Configure(engine, true, FStack->Password2, trustCa);
            QFAIL("the connection must not be trusted");
        } catch (const ECertificateError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"CaFile"), e.what());
        }
        QVERIFY(!engine.Imap().isConnected());
    }

    void folderNamesTravelUnchanged_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces") << QStringLiteral("my files 2024");
        QTest::newRow("double quote") << QStringLiteral("say \"cheese\"");
        QTest::newRow("backslash") << QStringLiteral("back\\slash");
        QTest::newRow("non-ASCII") << QStringLiteral("Übersicht café 日本");
        // In modified UTF-7, IMAP's encoding for mailbox names, an ampersand opens an encoded run.
        // A literal one is written &-, so R&D becomes R&-D.
        QTest::newRow("ampersand") << QStringLiteral("R&D");
        // Dovecot lists these as atoms (x]y), which once failed the whole listing.
        QTest::newRow("close bracket") << QStringLiteral("x]y");
        QTest::newRow("open bracket") << QStringLiteral("a[b");
        QTest::newRow("brackets") << QStringLiteral("[x] y]");
    }

    void folderNamesTravelUnchanged() {
        QFETCH(QString, name);
        TStorageEngine engine;
        Configure(engine, true, FStack->Password2);
        // Folders are created by their path below the root but listed with it: R&D is listed as
        // _SB/R&D.
        const QString mailbox = QStringLiteral("_SB/") + name;
        try {
            engine.CreateFolder(name); // relative to the root
        } catch (const EStorageError& e) {
            // Some servers keep fewer characters in names (Cyrus refuses " and \): the refusal
            // names the folder, and nothing is made.
            QVERIFY2(QString::fromUtf8(e.what()).contains(name), e.what());
            // A server text shows that the server refused the name, not a check made before
            // sending.
            QVERIFY(!e.ServerText().isEmpty());
            QVERIFY(!engine.ListFolders().contains(mailbox));
            return;
        }
        QVERIFY(engine.ListFolders().contains(mailbox));

        // The new name keeps the special characters and adds parentheses, so the rename has to
        // carry them in both of its arguments.
        const QString renamed = mailbox + QStringLiteral(" (renamed)");
        engine.RenameFolder(mailbox, renamed);
        QStringList folders = engine.ListFolders();
        QVERIFY(folders.contains(renamed));
        QVERIFY(!folders.contains(mailbox));

        engine.DeleteFolder(renamed);
        QVERIFY(!engine.ListFolders().contains(renamed));
    }

    void renameMovesChildren() {
        TStorageEngine engine;
        Configure(engine, true, FStack->Password2);
        engine.CreateFolder(QStringLiteral("_SB/parent"));
        // The _SB/ prefix is optional: this is the child of the _SB/parent made above.
        engine.CreateFolder(QStringLiteral("parent/child"));
        engine.CreateFolder(QStringLiteral("parent/child/grandchild"));
        engine.RenameFolder(QStringLiteral("parent"), QStringLiteral("moved"));
        const QStringList folders = engine.ListFolders();
        for (const char* expected : {"_SB/moved", "_SB/moved/child", "_SB/moved/child/grandchild"})
            QVERIFY2(folders.contains(QString::fromLatin1(expected)), expected);
        // Matches the word anywhere in a path, so a child left at _SB/parent/child would be caught
        // too.
        QVERIFY(folders.filter(QStringLiteral("parent")).isEmpty());
        RemoveAllFolders();
    }

    void refusedFolderCommandsCarryTheServerReply() {
        TStorageEngine engine;
        Configure(engine, true, FStack->Password2);
        // The macro also accepts classes derived from EStorageError.
        QVERIFY_THROWS_EXCEPTION(EStorageError, engine.DeleteFolder(QStringLiteral("never existed")));
        QVERIFY_THROWS_EXCEPTION(
            EStorageError, engine.RenameFolder(QStringLiteral("never existed"), QStringLiteral("other")));
        try {
            engine.CreateFolder(QStringLiteral("_SB//x"));
            QFAIL("adjacent separators are refused");
        } catch (const EStorageError& e) {
            // Named by its path below the top folder, as the tree and the CLI name it; refused
            // before it is sent, since servers read it differently.
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("The folder path /x has an empty folder name in it."));
            // This kind marks a mistake in the call itself, as opposed to a refusal by the server.
            QCOMPARE(e.Kind(), TErrorKind::ekUsage);
        }
        // The doubled separator must not be folded into one and quietly create _SB/x.
        QVERIFY(!engine.ListFolders().contains(QStringLiteral("_SB/x")));
        QVERIFY(!engine.Imap().isConnected());
    }
};

QTEST_GUILESS_MAIN(TestEngineFolders)
#include "tst_enginefolders.moc"
