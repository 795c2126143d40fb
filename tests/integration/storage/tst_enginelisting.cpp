// ListFiles against the real mail stack, on messages placed with APPEND (bob's account).
#include "TMailStack.h"
#include "storage/EStorageError.h"
#include "storage/UGMailStorage.h"

#include <QtTest>

class TestEngineListing : public QObject {
    Q_OBJECT

private:
    std::optional<TMailStack> FStack;
    const QString FFolder = QStringLiteral("_SB/listing");

    void Configure(TStorageEngine& engine) {
        TStorageOptions options;
        options.CaFile = FStack->CaFile;
        engine.SetOptions(options);
        engine.Configure(true, true, FStack->Host, FStack->User2, FStack->Password2, FStack->Host,
                         FStack->User2, FStack->Password2, FStack->ImapsPort, FStack->SubmissionPort, true);
    }

    void Append(TStorageEngine& engine, const QByteArray& message, QByteArrayView flags = {}) {
        const QString mailbox = engine.ServerMailboxName(FFolder);
        TImapClient& imap = engine.Imap();
        QVERIFY(imap.connectAndLogin(FStack->User2, FStack->Password2));
        const TImapResult result = imap.append(mailbox, flags, message);
        imap.close();
        QVERIFY2(result.ok(), result.text().constData());
    }

private slots:
    void initTestCase() {
        QString problem;
        FStack = TMailStack::Required(problem);
        if (!FStack)
            QFAIL(qPrintable(problem));
        TStorageEngine engine;
        Configure(engine);
        if (engine.ListFolders().contains(FFolder))
            engine.DeleteFolder(FFolder);
        engine.CreateFolder(FFolder);
    }

    void listsNamesSizesAndIdentity() {
        TStorageEngine engine;
        Configure(engine);
        const QString user = FStack->User2;
        Append(engine,
               ComposeStoredMessage(user, QStringLiteral("notes_2024, final.txt"), QByteArray(17, 'a')));
        Append(engine, ComposeStoredMessage(user, QStringLiteral("empty"), QByteArray()));
        Append(engine, ComposeStoredMessage(user, QStringLiteral("Bücher café.pdf"), QByteArray(58, 'b')));
        Append(engine, ComposeStoredMessage(user, QStringLiteral("gone.txt"), QByteArray(5, 'c')),
               "(\\Deleted)");
        Append(engine, "From: " + user.toUtf8() + "\r\nSubject: STOWBOX but no attachment\r\n\r\nhello\r\n");
        Append(engine,
               ComposeStoredMessage(user, QStringLiteral("notes_2024, final.txt"), QByteArray(3, 'd')));

        const TFileInfos files = engine.ListFiles(FFolder);
        QVERIFY(!engine.Imap().isConnected());
        QStringList seen;
        for (const auto& file : files)
            seen << QStringLiteral("%1 %2").arg(file->FileName).arg(file->Size);
        QCOMPARE(seen, (QStringList{QStringLiteral("notes_2024, final.txt 17"), QStringLiteral("empty 0"),
                                    QStringLiteral("Bücher café.pdf 58"),
                                    QStringLiteral("notes_2024, final.txt 3")}));
        for (const auto& file : files) {
            QCOMPARE(file->Mailbox, FFolder);
            QCOMPARE(file->Location, FFolder);
            QCOMPARE(file->PartIndex, 2);
            QCOMPARE(file->Section, QByteArray("2"));
            QVERIFY(file->Uid > 0);
            QVERIFY(file->UidValidity > 0);
        }
        // Two files of one name are two messages.
        QVERIFY(files[0]->MessageNumber != files[3]->MessageNumber);
        QVERIFY(files[0]->Uid != files[3]->Uid);
    }

    void topFolderAndEmptyFolder() {
        TStorageEngine engine;
        Configure(engine);
        engine.CreateFolder(QStringLiteral("listing-empty"));
        QVERIFY(engine.ListFiles(QStringLiteral("listing-empty")).isEmpty());
        engine.DeleteFolder(QStringLiteral("listing-empty"));
        // The root itself is a folder like any other.
        const QString name = QStringLiteral("top-%1.txt").arg(QDateTime::currentMSecsSinceEpoch());
        const QString root = engine.ServerMailboxName(QStringLiteral("/"));
        TImapClient& imap = engine.Imap();
        QVERIFY(imap.connectAndLogin(FStack->User2, FStack->Password2));
        QVERIFY(imap.append(root, {}, ComposeStoredMessage(FStack->User2, name, "four")).ok());
        imap.close();
        std::shared_ptr<TFileInfo> top;
        for (const auto& file : engine.ListFiles(QStringLiteral("/")))
            if (file->FileName == name)
                top = file;
        QVERIFY2(top, qPrintable(name));
        QCOMPARE(top->Mailbox, QStringLiteral("_SB"));
        QCOMPARE(top->Size, qint64(4));
        engine.DeleteFiles(QStringLiteral("/"), {top});
        for (const auto& file : engine.ListFiles(QStringLiteral("/")))
            QVERIFY(file->FileName != name);
    }

    void missingFolderIsNamedByItsPath() {
        TStorageEngine engine;
        Configure(engine);
        try {
            engine.ListFiles(QStringLiteral("no such folder/below"));
            QFAIL("a folder that does not exist cannot be listed");
        } catch (const EStorageError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(
                         u"The folder no such folder/below does not exist on the server"),
                     e.what());
            QVERIFY2(!e.ServerText().isEmpty(), e.what());
        }
        QVERIFY(!engine.Imap().isConnected());
    }

    void placeholderListsNothing() {
        // A folder made only by making one inside it, where the server keeps it as a placeholder.
        TStorageEngine engine;
        Configure(engine);
        engine.CreateFolder(QStringLiteral("listing-holder/inner"));
        QVERIFY(engine.ListFolders().contains(QStringLiteral("_SB/listing-holder")));
        QVERIFY(engine.ListFiles(QStringLiteral("listing-holder")).isEmpty());
        engine.DeleteFolderTree(QStringLiteral("listing-holder"));
        QVERIFY(engine.ListFolders().filter(QStringLiteral("listing-holder")).isEmpty());
    }

    void cleanupTestCase() {
        if (!FStack)
            return;
        TStorageEngine engine;
        Configure(engine);
        engine.DeleteFolder(FFolder);
    }
};

QTEST_GUILESS_MAIN(TestEngineListing)
#include "tst_enginelisting.moc"
