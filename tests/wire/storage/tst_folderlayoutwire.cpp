// Folders on servers laid out unlike ours: the personal prefix and separator that NAMESPACE
// reports, the "/" paths mapped to them on the wire, and what a refused SELECT means.
#include "EngineDialogue.h"
#include "storage/EStorageError.h"
#include "storage/UGMailStorage.h"

#include <QtTest>

#include <functional>

namespace {

using namespace EngineDialogue;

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

const QString StateErrorStart = QStringLiteral("Unable to execute command, wrong connection state");

} // namespace

class TestFolderLayoutWire : public QObject {
    Q_OBJECT

private slots:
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
        QVERIFY2(!first.contains(StateErrorStart), qPrintable(first));
        QVERIFY2(first.startsWith(QStringLiteral("The folder / does not exist on the server")),
                 qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("Mailbox doesn't exist")), qPrintable(first));
        TFileInfos files;
        const QString second = Attempt([&] { files = engine.ListFiles(QStringLiteral("/")); });
        QVERIFY2(second.isEmpty(), qPrintable(second));
        QVERIFY(files.isEmpty());
        engine.Disconnect();
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
    }

    void refusedSelectInItsOwnConnectionRaisesTheMissingFolder_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("download") << "download";
        QTest::newRow("delete files") << "delete files";
        QTest::newRow("move files") << "move files";
    }

    void refusedSelectInItsOwnConnectionRaisesTheMissingFolder() {
        QFETCH(QString, operation);
        TScriptedPeer peer(LoggedIn +
                           "C: C3 LIST \"\" \"\"\nS: * LIST (\\Noselect) \"/\" \"\"\nS: C3 OK done\n"
                           "C: C4 SELECT \"_SB/x/gone\"\nS: C4 NO Mailbox doesn't exist\n"
                           "C: C5 LIST \"\" _SB/x/gone*\nS: C5 OK done\n" +
                           Logout(6));
        TStorageEngine engine;
        Configure(engine, peer);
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
        QVERIFY2(raised.startsWith(QStringLiteral("The folder x/gone does not exist on the server")),
                 qPrintable(raised));
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
    }

    void placeholderListsNothingWithoutError_data() {
        QTest::addColumn<QString>("attributes");
        QTest::newRow("\\Noselect") << "\\Noselect \\HasChildren";
        QTest::newRow("\\NonExistent") << "\\NonExistent \\HasChildren";
    }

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

QTEST_GUILESS_MAIN(TestFolderLayoutWire)
#include "tst_folderlayoutwire.moc"
