// Upload, download, delete and move through the real Postfix and Dovecot (bob's account).
#include "LocalStackSettings.h"
#include "TMailStack.h"
#include "TRecordingBodySink.h"
#include "TestFiles.h"
#include "crypto/ContainerFormat2.h"
#include "storage/EStorageError.h"
#include "storage/TInboxFiling.h"
#include "storage/TProgressEvents.h"
#include "storage/UGMailStorage.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The tests share one account and one temporary directory. Each makes its own engine and works in
// folders below FFolder, and where Inbox matters it compares counts or unique names, since other
// mail may lie there.
class TestEngineTransfer : public QObject {
    Q_OBJECT

private:
    // Empty until initTestCase has found the servers. Configure and the tests dereference it
    // unchecked; cleanupTestCase, which also runs after a failed start, looks first.
    std::optional<TMailStack> FStack;
    QTemporaryDir FDir;
    const QString FFolder = QStringLiteral("_SB/transfer");

    // Builds the options from their defaults each time, so a second call on the same engine drops
    // settings made in between, such as ReadFormat1. Tests call it again to change the container
    // format for the uploads that follow.
    void Configure(TStorageEngine& engine, int format = 1, TUploadMethod method = TUploadMethod::umSmtp) {
        TStorageOptions options;
        options.UploadMethod = method;
        options.CaFile = FStack->CaFile;
        options.DeliveryTimeout = 30;
        options.ContainerPassphrase = LocalStackPassphrase;
        options.ContainerFormat = format;
        options.ContainerSalt = QByteArray(16, '\x5c');
        options.KeyDerivation = {1, 8 * 1024}; // quick; the layout does not depend on it
        engine.SetOptions(options);
        engine.Configure(false, true, FStack->Host, FStack->User2, FStack->Password2, FStack->Host,
                         FStack->User2, FStack->Password2, FStack->ImapsPort, FStack->SubmissionPort, true);
    }

    // Sources go into "up", apart from the download targets directly in FDir. The name is appended
    // as it stands, so "../r.txt" writes FDir's own r.txt. Writing the same name again replaces
    // the content under the same path.
    QString WriteFile(const QString& name, const QByteArray& data) {
        QDir(FDir.path()).mkpath(QStringLiteral("up"));
        const QString path = FDir.filePath(QStringLiteral("up/") + name);
        WriteAll(path, data);
        return path;
    }

    // Gives the first entry of that name, though a folder may hold several, or null when there is
    // none. Tests use the null to show that a file is absent.
    std::shared_ptr<TFileInfo> Find(const TFileInfos& files, const QString& name) {
        for (const auto& file : files)
            if (file->FileName == name)
                return file;
        return nullptr;
    }

    // The upload method of the running row: every upload test runs for both.
    static void AddMethodColumn() { QTest::addColumn<QString>("method"); }
    static void AddMethodRows() {
        AddMethodColumn();
        QTest::newRow("smtp") << QStringLiteral("smtp");
        QTest::newRow("append") << QStringLiteral("append");
    }
    // Reads the row that is running, so it works only in a test whose data function has added the
    // "method" column. Any text but "append" means SMTP.
    static TUploadMethod Method() {
        QFETCH(QString, method);
        return method == u"append" ? TUploadMethod::umAppend : TUploadMethod::umSmtp;
    }

    // Inbox messages that are not flagged \Deleted; the upload must leave none of its own.
    int InboxCount(TStorageEngine& engine) {
        TImapClient& imap = engine.Imap();
        imap.connectAndLogin(FStack->User2, FStack->Password2);
        imap.select(QStringLiteral("INBOX"));
        // ALL matches flagged messages as well, so an upload's message left in Inbox with \Deleted
        // set would still raise the count.
        imap.search(TImapCommand().atom("ALL"));
        const int count = int(imap.searchResult().size());
        imap.close();
        return count;
    }

private slots:
    void initTestCase() {
        QString problem;
        FStack = TMailStack::Required(problem);
        if (!FStack)
            QFAIL(qPrintable(problem));
        TStorageEngine engine;
        Configure(engine);
        engine.EnsureRootFolder();
        for (const QString& folder : engine.ListFolders()) {
            // The prefix also takes in the subfolders that tests make, so a run that broke off
            // earlier leaves nothing to be counted in this one.
            if (folder.startsWith(FFolder))
                engine.DeleteFolder(folder);
        }
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("format");
        AddMethodColumn();
        for (const char* method : {"smtp", "append"}) {
            // Sizes where the encoding changes shape: 57 bytes become 76 base64 characters, one
            // full MIME line, and 58 need a second line. The others cover no data, a single byte
            // and sizes that do and do not need padding.
            for (const int size : {0, 1, 7, 8, 57, 58, 8193})
                QTest::addRow("%s, %d bytes", method, size)
                    << QStringLiteral("file %1.bin").arg(size) << size << 1 << QString::fromLatin1(method);
            QTest::addRow("%s, 5 MiB", method)
                << QStringLiteral("big.bin") << 5 * 1024 * 1024 << 1 << QString::fromLatin1(method);
            QTest::addRow("%s, comma and underscore", method)
                << QStringLiteral("my_notes, draft 2.txt") << 1234 << 1 << QString::fromLatin1(method);
            QTest::addRow("%s, non-ASCII", method)
                << QStringLiteral("Überblick café_日本.pdf") << 300 << 1 << QString::fromLatin1(method);
            // Format 2 around its chunk size.
            for (const int size : {0, 1, 65535, 65536, 65537})
                QTest::addRow("%s, format 2, %d bytes", method, size)
                    << QStringLiteral("f2 %1.bin").arg(size) << size << 2 << QString::fromLatin1(method);
            QTest::addRow("%s, format 2, 5 MiB", method)
                << QStringLiteral("f2 big.bin") << 5 * 1024 * 1024 << 2 << QString::fromLatin1(method);
            // The server collapses white space in a Subject it searches; the upload must still find it.
            QTest::addRow("%s, two spaces", method)
                << QStringLiteral("a  b.txt") << 12 << 1 << QString::fromLatin1(method);
            QTest::addRow("%s, named like the tag", method)
                << QStringLiteral("Stowbox") << 10 << 1 << QString::fromLatin1(method);
        }
    }

    // Uploads one file, finds it by name in a new listing and downloads it to another path. On the
    // way it checks the announced sizes, that Inbox holds as many messages as before, and that no
    // extra files stay on disk.
    void roundTrip() {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(int, format);
        const QByteArray data = TestBytes(size, quint32(size));
        const QString path = WriteFile(name, data);

        TStorageEngine engine;
        Configure(engine, format, Method());
        // A list and not a single number, so that a second begin event for the same file fails the
        // comparison too.
        QList<qint64> begins;
        const auto events = TProgressEvents::Attach(engine);
        events->SetOnUploadBegin([&](void*, qint64 total) { begins << total; });
        const int inboxBefore = InboxCount(engine);
        engine.UploadFiles({path}, FFolder);
        const qint64 containerSize = format == 2 ? ContainerFormat2::ContainerSize(size) : size;
        // The total is the base64 length of the container without line breaks: 58 bytes give 4 *
        // (60 / 3) = 80 and 0 bytes give 0. Format 2 has its own container size, so that is worked
        // out first.
        QCOMPARE(begins, QList<qint64>{4 * ((containerSize + 2) / 3)});
        QCOMPARE(InboxCount(engine), inboxBefore);
        QVERIFY(!engine.Imap().isConnected());

        const auto file = Find(engine.ListFiles(FFolder), name);
        QVERIFY2(file, qPrintable(name));
        QCOMPARE(file->Size, qint64(size));

        // Starting at -1 keeps "no event came" apart from an event that reports 0 bytes.
        qint64 announced = -1, received = -1;
        int ends = 0;
        events->SetOnDownloadWorkBegin([&](void*, TWorkMode, qint64 count) { announced = count; });
        events->SetOnDownloadWork([&](void*, const QString&, qint64 count) { received = count; });
        events->SetOnDownloadWorkEnd([&](void*, TWorkMode) { ++ends; });
        const QString target = FDir.filePath(QStringLiteral("down.bin"));
        engine.DownloadFile(*file, target);
        QCOMPARE(ReadAll(target), data);
        QCOMPARE(ends, 1);
        // For an empty file no progress event is demanded, as there are no bytes to report; the
        // end event is expected all the same.
        if (size > 0)
            QCOMPARE(received, announced);
        // The pattern also matches names that continue after "down.bin", so a temporary file named
        // after the target would show up here.
        QCOMPARE(QDir(FDir.path()).entryList({QStringLiteral("down.bin*")}, QDir::Files),
                 QStringList{"down.bin"});
        QVERIFY(!QFile::exists(path + QStringLiteral(".crp")));
    }

    void uploadIntoAMissingFolderCreatesIt_data() { AddMethodRows(); }
    void uploadIntoAMissingFolderCreatesIt() {
        TStorageEngine engine;
        Configure(engine, 1, Method());
        const QString folder = FFolder + QStringLiteral("/new sub");
        engine.UploadFiles({WriteFile(QStringLiteral("a.txt"), "abc")}, folder);
        QVERIFY(engine.ListFolders().contains(folder));
        QCOMPARE(engine.ListFiles(folder).size(), 1);
        // Both rows use the same folder name, so the second one finds it missing only because the
        // first deletes it here.
        engine.DeleteFolder(folder);
    }

    void sameNameTwiceThenDeleteAndMove_data() { AddMethodRows(); }
    void sameNameTwiceThenDeleteAndMove() {
        TStorageEngine engine;
        Configure(engine, 1, Method());
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // The row's tag is part of both folder names, which keeps the messages of the SMTP row out
        // of the counts of the append row.
        const QString folder = FFolder + QStringLiteral("/twice ") + tag;
        const QString other = FFolder + QStringLiteral("/other ") + tag;
        // Only the target of the move is created here. The other folder comes into being with the
        // first upload.
        engine.CreateFolder(other);
        const QString path = WriteFile(QStringLiteral("same.txt"), "first");
        engine.UploadFiles({path}, folder);
        // The same path is uploaded a second time with new content. A name is no key in a folder:
        // the listing must show both messages and not replace the older one.
        WriteFile(QStringLiteral("same.txt"), "second!");
        engine.UploadFiles({path, WriteFile(QStringLiteral("third.txt"), "3")}, folder);

        TFileInfos files = engine.ListFiles(folder);
        QCOMPARE(files.size(), 3);
        QCOMPARE(files[0]->FileName, QStringLiteral("same.txt"));
        QCOMPARE(files[1]->FileName, QStringLiteral("same.txt"));
        // The sum, 5 + 7 = 12, shows that both versions are there without fixing which of the two
        // is listed first.
        QCOMPARE(files[0]->Size + files[1]->Size, qint64(5 + 7));

        // Two entries carry this name, so the deletion has to go by the message and not by the
        // name; two of three files must remain.
        engine.DeleteFiles(folder, {files[0]});
        files = engine.ListFiles(folder);
        QCOMPARE(files.size(), 2);
        // Nothing flagged stays behind where the server can expunge exactly our message.
        const QString mailbox = engine.ServerMailboxName(folder);
        TImapClient& imap = engine.Imap();
        imap.connectAndLogin(FStack->User2, FStack->Password2);
        imap.select(mailbox);
        imap.search(TImapCommand().atom("DELETED"));
        QVERIFY(imap.searchResult().isEmpty());
        // The client belongs to the engine, so the session opened for this look is closed before
        // the engine is used again.
        imap.close();

        // The list was read again after the deletion, so index 1 is now third.txt, behind the
        // remaining same.txt.
        engine.MoveFiles(TFileInfos{files[1]}, folder, other);
        QCOMPARE(engine.ListFiles(folder).size(), 1);
        const TFileInfos moved = engine.ListFiles(other);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved[0]->FileName, QStringLiteral("third.txt"));

        // A move into a folder that does not exist is reported and changes nothing.
        QVERIFY_THROWS_EXCEPTION(EStorageError,
                                 engine.MoveFiles(moved, other, FFolder + QStringLiteral("/no such folder")));
        QCOMPARE(engine.ListFiles(other).size(), 1);
    }

    void downloadReplacesOrKeepsTheOldFile() {
        TStorageEngine engine;
        Configure(engine);
        const QString folder = FFolder + QStringLiteral("/replace");
        engine.UploadFiles({WriteFile(QStringLiteral("r.txt"), "new content")}, folder);
        const auto file = engine.ListFiles(folder).first();
        const QString target = FDir.filePath(QStringLiteral("r.txt"));

        // From "up" this path leads to the target itself, so the download meets an existing file
        // that it has to replace.
        WriteFile(QStringLiteral("../r.txt"), "old");
        engine.DownloadFile(*file, target);
        QCOMPARE(ReadAll(target), QByteArray("new content"));

        // A listing that no longer matches the server fails without touching the file.
        WriteFile(QStringLiteral("../r.txt"), "old");
        TFileInfo stale = *file;
        // A different UIDVALIDITY means that the UIDs in the listing no longer name the same
        // messages, so the entry must not be used to fetch anything.
        stale.UidValidity += 1;
        QVERIFY_THROWS_EXCEPTION(EStorageError, engine.DownloadFile(stale, target));
        // Starts again from the true entry, so that the size is the only thing wrong in this
        // attempt.
        stale = *file;
        stale.Size += 1; // the data that arrives does not match what the listing said
        QVERIFY_THROWS_EXCEPTION(EStorageError, engine.DownloadFile(stale, target));
        // Checked once after both failures: neither attempt may have changed the old content.
        QCOMPARE(ReadAll(target), QByteArray("old"));
        QCOMPARE(QDir(FDir.path()).entryList({QStringLiteral("r.txt*")}, QDir::Files), QStringList{"r.txt"});
    }

    // The message of a format-2 file is altered on the server (as a new message in its place):
    // the download is refused, the old local file stays and nothing else is left.
    void alteredOnServerIsRefused_data() {
        // Zero and above count from the first base64 character, negative values back from the end.
        // Base64 ends in at most two "=" characters, so -3 is the last place sure to hold data and
        // not padding.
        QTest::addColumn<int>("offset"); // of the altered base64 character in the attachment
        QTest::addColumn<QString>("message");
        QTest::newRow("in a chunk") << 1000
                                    << QStringLiteral("damaged or encrypted with another pass phrase");
        // The tag no longer says format 2: a format-1 file where format 2 is expected is refused.
        QTest::newRow("in the tag") << 0 << QStringLiteral("is stored in container format 1");
        QTest::newRow("in the last tag")
            << -3 << QStringLiteral("damaged or encrypted with another pass phrase");
    }

    void alteredOnServerIsRefused() {
        QFETCH(int, offset);
        QFETCH(QString, message);
        const QString folder = FFolder + QStringLiteral("/altered");
        TStorageEngine engine;
        Configure(engine, 2);
        // A row that fails returns before its own clean-up, so the folder may still be there and
        // would spoil the count of one message below.
        for (const auto& old : engine.ListFolders())
            if (old == folder)
                engine.DeleteFolder(folder);
        // With chunks of 65536 bytes this makes three full ones and a last one of 3392, so the
        // rows can alter an early chunk and the end of the last one separately.
        engine.UploadFiles({WriteFile(QStringLiteral("a.bin"), TestBytes(200000, 4))}, folder);

        const QString mailbox = engine.ServerMailboxName(folder);
        TImapClient& imap = engine.Imap();
        imap.connectAndLogin(FStack->User2, FStack->Password2);
        imap.select(mailbox);
        imap.uidSearch(TImapCommand().atom("ALL"));
        QCOMPARE(imap.searchResult().size(), 1);
        const QByteArray uid = QByteArray::number(imap.searchResult().first());
        TRecordingBodySink raw;
        QVERIFY(imap.fetchBody(uid, "", raw, true).ok());
        QByteArray text = raw.data;
        // Looks for the attachment's header first and then for the blank line that ends it. If
        // either is missing, indexOf gives -1 and start becomes 3, which the check on start > 4
        // catches.
        const qsizetype start = text.indexOf("\r\n\r\n", text.indexOf("filename=")) + 4;
        const qsizetype end = text.indexOf("\r\n\r\n--", start);
        QVERIFY(start > 4 && end > start);
        const qsizetype at = offset >= 0 ? start + offset : end + offset;
        // An A becomes B and anything else becomes A, so the character does change and the text
        // stays valid base64. The download therefore fails on the content and not on the encoding.
        text[at] = text[at] == 'A' ? 'B' : 'A';
        // IMAP has no command to edit a stored message, so the altered text is appended as a new
        // one and the original is expunged.
        QVERIFY(imap.append(mailbox, "", text).ok());
        imap.uidStore(uid, "+FLAGS.SILENT", "(\\Deleted)");
        imap.uidExpunge(uid);
        imap.close();

        // Listed again after the exchange, so that the entry carries the new message's UID. An
        // older entry would fail for a different reason.
        const TFileInfos files = engine.ListFiles(folder);
        QCOMPARE(files.size(), 1);
        const QString target = FDir.filePath(QStringLiteral("altered.bin"));
        WriteAll(target, "old");
        try {
            engine.DownloadFile(*files.first(), target);
            QFAIL("an altered file was downloaded");
        } catch (const EStorageError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        }
        QCOMPARE(ReadAll(target), QByteArray("old"));
        // Hidden files are included, so a temporary whose name starts with the target's is found
        // even if it is hidden.
        QCOMPARE(QDir(FDir.path()).entryList({QStringLiteral("altered.bin*")}, QDir::Files | QDir::Hidden),
                 QStringList{"altered.bin"});
        engine.DeleteFolder(folder);
    }

    // Whoever can write to the mailbox can put one stored file in the place of another of equal
    // size, or an old format-1 file in the place of a format-2 one: neither passes as a download.
    void swappedOrOlderFileIsRefused_data() {
        QTest::addColumn<int>("planted"); // the format of the message put in b.bin's place
        QTest::addColumn<bool>("readFormat1");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("a.bin as b.bin")   << 2 << false << QStringLiteral("is not the file stored under this name");
        QTest::newRow("format 1")         << 1 << false << QStringLiteral("is stored in container format 1");
        // A row without a message expects the download to succeed; the other two expect an error
        // that contains the text.
        QTest::newRow("format 1 allowed") << 1 << true  << QString();
        // clang-format on
    }

    void swappedOrOlderFileIsRefused() {
        QFETCH(int, planted);
        QFETCH(bool, readFormat1);
        QFETCH(QString, message);
        const QString folder = FFolder + QStringLiteral("/swapped");
        TStorageEngine engine;
        // The first upload is stored in the row's format. The second call to Configure then sets
        // format 2 for b.bin and for the later download.
        Configure(engine, planted);
        for (const auto& old : engine.ListFolders())
            if (old == folder)
                engine.DeleteFolder(folder);
        const QByteArray a = TestBytes(70000, 1);
        engine.UploadFiles({WriteFile(QStringLiteral("a.bin"), a)}, folder);
        Configure(engine, 2);
        // Same length as a.bin but other bytes, so a size check cannot tell the two apart and only
        // the content shows which file arrived.
        engine.UploadFiles({WriteFile(QStringLiteral("b.bin"), TestBytes(70000, 2))}, folder);

        // a.bin's message, renamed b.bin, takes b.bin's place.
        const QString mailbox = engine.ServerMailboxName(folder);
        TImapClient& imap = engine.Imap();
        imap.connectAndLogin(FStack->User2, FStack->Password2);
        imap.select(mailbox);
        imap.uidSearch(TImapCommand().atom("ALL"));
        QCOMPARE(imap.searchResult().size(), 2);
        // UIDs rise in the order of arrival, so the lower one belongs to a.bin, which was uploaded
        // first. The check on the fetched text below confirms it.
        const QByteArray first = QByteArray::number(imap.searchResult().first());
        const QByteArray second = QByteArray::number(imap.searchResult().last());
        TRecordingBodySink raw;
        QVERIFY(imap.fetchBody(first, "", raw, true).ok());
        QVERIFY(raw.data.contains("a.bin"));
        // The replacement works on a copy of the fetched text. Both names have five characters, so
        // the message keeps its length and just the name is different.
        QVERIFY(imap.append(mailbox, "", QByteArray(raw.data).replace("a.bin", "b.bin")).ok());
        imap.uidStore(first + ',' + second, "+FLAGS.SILENT", "(\\Deleted)");
        // Both originals go, which leaves the renamed message as the only b.bin in the folder.
        imap.uidExpunge(first + ',' + second);
        imap.close();

        // Starts from the engine's current options, so that only the permission to read format 1
        // differs from what Configure set.
        TStorageOptions options = engine.Options();
        options.ReadFormat1 = readFormat1;
        engine.SetOptions(options);
        const TFileInfos files = engine.ListFiles(folder);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first()->FileName, QStringLiteral("b.bin"));
        const QString target = FDir.filePath(QStringLiteral("b.bin"));
        WriteAll(target, "old");
        try {
            engine.DownloadFile(*files.first(), target);
            QVERIFY2(message.isEmpty(), "a planted file was downloaded");
            // Where format 1 is allowed, the download yields the content of a.bin under the name
            // b.bin; that format does not refuse the exchange.
            QCOMPARE(ReadAll(target), a);
        } catch (const EStorageError& error) {
            QVERIFY2(!message.isEmpty() && QString::fromUtf8(error.what()).contains(message), error.what());
            QCOMPARE(ReadAll(target), QByteArray("old"));
        }
        engine.DeleteFolder(folder);
    }

    // A small file system of the test's own, so only root can make one.
    void downloadOntoAFullDiskSaysSo() {
        if (geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        const QString mountPoint = FDir.filePath(QStringLiteral("full"));
        QDir().mkpath(mountPoint);
        QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                                   {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                    QStringLiteral("size=256k"), QStringLiteral("tmpfs"), mountPoint}),
                 0);
        // The destructor unmounts on every way out, also when a failed check returns early. It is
        // declared only after the mount succeeded, and it runs before FDir removes its directory
        // at the end of the run.
        struct TUnmount {
            QString Path;
            ~TUnmount() { QProcess::execute(QStringLiteral("umount"), {Path}); }
        } unmount{mountPoint};

        TStorageEngine engine;
        Configure(engine);
        const QString folder = FFolder + QStringLiteral("/full");
        // 600 KiB cannot fit into the 256 KiB file system, whatever the old file occupies.
        const qint64 size = 600 * 1024;
        engine.UploadFiles({WriteFile(QStringLiteral("big.bin"), TestBytes(size, 4))}, folder);
        const auto file = engine.ListFiles(folder).first();
        const QString target = mountPoint + QStringLiteral("/big.bin");
        WriteAll(target, "old");
        // Stays empty if the download raises nothing, and the check on the start of the message
        // then fails.
        QString raised;
        try {
            engine.DownloadFile(*file, target);
        } catch (const EStorageError& e) {
            raised = QString::fromUtf8(e.what());
        }
        QVERIFY2(raised.startsWith(QStringLiteral("The disk is full: cannot write \"%1\"").arg(target)),
                 qPrintable(raised));
        // How many bytes are missing depends on what the file system has left, so the pattern asks
        // for a number and not for a certain one.
        QVERIFY2(QRegularExpression(QStringLiteral("\\d+ more bytes are needed")).match(raised).hasMatch(),
                 qPrintable(raised));
        QCOMPARE(ReadAll(target), QByteArray("old"));
        // The old file must be the only one left, hidden names included: a partial file would go
        // on filling the small disk.
        QCOMPARE(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
    }

    // Uploads delivered but never filed (placed in Inbox as an upload leaves them) are listed and
    // filed into a folder, which is created; nothing else in Inbox moves.
    void strandedUploadsAreListedAndRecovered() {
        TStorageEngine engine;
        Configure(engine);
        // The time in milliseconds makes the names unique to this run, as Inbox may still hold
        // mail from earlier ones.
        const QString marker = QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString kept = QStringLiteral("kept-") + marker + QStringLiteral(".txt");
        const QString stranded = QStringLiteral("stranded-") + marker + QStringLiteral(".txt");
        TImapClient& imap = engine.Imap();
        QVERIFY(imap.connectAndLogin(FStack->User2, FStack->Password2));
        // Each message carries its own name as content, so the size and the bytes can be checked
        // later without keeping them separately.
        for (const QString& name : {kept, stranded})
            QVERIFY(imap.append(QStringLiteral("INBOX"), {},
                                ComposeStoredMessage(FStack->User2, name, name.toUtf8()))
                        .ok());
        // Mail from others that looks like a stored file is no upload of ours.
        const QString foreign = QStringLiteral("foreign-") + marker + QStringLiteral(".txt");
        const QString plainBoundary = QStringLiteral("boundary-") + marker + QStringLiteral(".txt");
        // The same kind of message with another sender address, so the sender is the one thing
        // that sets it apart.
        const QByteArray fromOther =
            ComposeStoredMessage(FStack->User2, foreign, "x")
                .replace("<" + FStack->User2.toUtf8() + ">", "<stranger@example.org>");
        QByteArray otherBoundary = ComposeStoredMessage(FStack->User2, plainBoundary, "x");
        // Skips the ten characters of boundary=" and takes the next 34. Replacing that text
        // wherever it stands changes the header and the delimiter lines together, so the message
        // remains a readable multipart.
        const QByteArray boundary = otherBoundary.mid(otherBoundary.indexOf("boundary=\"") + 10, 34);
        otherBoundary.replace(boundary, "a-boundary-another-program-writes");
        for (const QByteArray& message : {fromOther, otherBoundary})
            QVERIFY(imap.append(QStringLiteral("INBOX"), {}, message).ok());
        imap.close();

        const TFileInfos waiting = engine.ListInbox();
        QVERIFY(!Find(waiting, foreign));
        QVERIFY(!Find(waiting, plainBoundary));
        QVERIFY(!engine.Imap().isConnected());
        const auto keptFile = Find(waiting, kept);
        const auto strandedFile = Find(waiting, stranded);
        QVERIFY(keptFile && strandedFile);
        QCOMPARE(strandedFile->Size, qint64(stranded.size()));
        QCOMPARE(strandedFile->Mailbox, QStringLiteral("INBOX"));

        const QString folder = FFolder + QStringLiteral("/recovered");
        // The folder has not been created by the test, so the recovery has to make it before it
        // can file the message.
        engine.RecoverFromInbox({strandedFile}, folder);
        const TFileInfos after = engine.ListInbox();
        QVERIFY(!Find(after, stranded));
        QVERIFY(Find(after, kept));
        // Exactly one entry fewer shows that the recovery took the chosen message and left all
        // other waiting uploads in place.
        QCOMPARE(after.size(), waiting.size() - 1);
        const auto filed = Find(engine.ListFiles(folder), stranded);
        QVERIFY(filed);
        const QString target = FDir.filePath(QStringLiteral("recovered.txt"));
        engine.DownloadFile(*filed, target);
        QCOMPARE(ReadAll(target), stranded.toUtf8());

        // This time the folder already exists, so filing into an existing folder is covered as
        // well, and the second message does not stay behind in Inbox.
        engine.RecoverFromInbox({Find(after, kept)}, folder);
        QVERIFY(!Find(engine.ListInbox(), kept));
    }

    void downloadFilesUsesSafeNames() {
        TStorageEngine engine;
        Configure(engine);
        const QString folder = FFolder + QStringLiteral("/many");
        engine.UploadFiles(
            {WriteFile(QStringLiteral("one.txt"), "1"), WriteFile(QStringLiteral("two.txt"), "22")}, folder);
        TFileInfos files = engine.ListFiles(folder);
        QCOMPARE(files.size(), 2);
        // Only the entry in memory is changed, the message keeps its name. The test is thus about
        // how a local file name is made from a listed one.
        files[1]->FileName = QStringLiteral("../escape.txt"); // as a hostile server could name it
        const QString into = FDir.filePath(QStringLiteral("many"));
        QDir().mkpath(into);
        engine.DownloadFiles(files, into + QLatin1Char('/'));
        QCOMPARE(ReadAll(into + QStringLiteral("/one.txt")), QByteArray("1"));
        // The directory part is dropped and the rest is kept, so "../escape.txt" ends up inside
        // the chosen directory.
        QCOMPARE(ReadAll(into + QStringLiteral("/escape.txt")), QByteArray("22"));
        QVERIFY(!QFile::exists(FDir.filePath(QStringLiteral("escape.txt"))));
    }

    // A cancel asked for once the first of two files has arrived stops before the second: it is
    // neither fetched nor written, and the error says how far the download went.
    void cancelBetweenDownloadsStopsBeforeTheNext() {
        TStorageEngine engine;
        Configure(engine);
        const QString folder = FFolder + QStringLiteral("/cancel between");
        engine.UploadFiles(
            {WriteFile(QStringLiteral("c1.txt"), "1"), WriteFile(QStringLiteral("c2.txt"), "22")}, folder);
        const TFileInfos files = engine.ListFiles(folder);
        QCOMPARE(files.size(), 2);
        // FileIndex counts from 0, so the cancel is requested when the first file has ended and
        // before the second begins.
        engine.SetProgressHook([&](const TTransferProgress& report) {
            if (report.Step == TTransferStep::tsEnd && report.FileIndex == 0)
                engine.RequestCancel();
        });
        const QStringList targets{FDir.filePath(QStringLiteral("c1.txt")),
                                  FDir.filePath(QStringLiteral("c2.txt"))};
        // Removed beforehand, so that finding the second target missing afterwards really means
        // that it was not written.
        for (const QString& target : targets)
            QFile::remove(target);
        try {
            engine.DownloadFiles(files, targets);
            QFAIL("the download went on after the cancel");
        } catch (const EStowboxError& error) {
            QCOMPARE(error.Kind(), TErrorKind::ekCancelled);
            QVERIFY2(error.Message().contains(u"1 of 2 files were downloaded before it"),
                     qPrintable(error.Message()));
        }
        engine.SetProgressHook(nullptr);
        // The request stays set until it is cleared, so this comes before the engine is used again
        // to delete the folder.
        engine.ClearCancel();
        QCOMPARE(ReadAll(targets[0]), QByteArray("1"));
        QVERIFY(!QFile::exists(targets[1]));
        engine.DeleteFolder(folder);
    }

    // Cancelled while the second file's message is on its way: the first is filed, the second is
    // never delivered (a later upload arrives, it does not), and the error says which was which.
    void cancelDuringDataFilesWhatWasDelivered_data() { AddMethodRows(); }
    void cancelDuringDataFilesWhatWasDelivered() {
        TStorageEngine engine;
        const bool append = Method() == TUploadMethod::umAppend;
        Configure(engine, 1, Method());
        const QString folder =
            FFolder + QStringLiteral("/cancel ") + QString::fromLatin1(QTest::currentDataTag());
        const QString first = WriteFile(QStringLiteral("first.txt"), "delivered before");
        // At 512 KiB the message is large enough to be still on its way when its first progress
        // report asks for the cancel.
        const QString second = WriteFile(QStringLiteral("second.bin"), TestBytes(512 * 1024, 7));
        QList<TTransferProgress> reports;
        engine.SetProgressHook([&](const TTransferProgress& report) {
            reports << report;
            // All three conditions are needed: the second file (index 1), in the sending phase,
            // with part of it already reported. An earlier request would stop the batch before any
            // of that file had gone out.
            if (report.Phase == TTransferPhase::tpSending && report.Step == TTransferStep::tsAdvance &&
                report.FileIndex == 1)
                engine.RequestCancel();
        });
        try {
            engine.UploadFiles({first, second}, folder);
            QFAIL("the cancelled upload reported success");
        } catch (const EStorageError& e) {
            QCOMPARE(e.Kind(), TErrorKind::ekCancelled);
            const QString text = e.Message();
            if (append) {
                // Both went in one MULTIAPPEND, which the server stores whole or not at all.
                QCOMPARE(text, QStringLiteral("The upload was cancelled; no file was stored."));
            } else {
                // By SMTP each file is a message of its own, so the first has been delivered and
                // is still filed. The text names the folder without the leading "_SB/".
                QVERIFY2(text.contains(QStringLiteral("first.txt: stored in \"transfer/cancel smtp\"")),
                         qPrintable(text));
                QVERIFY2(text.contains(QStringLiteral("second.bin: not sent")), qPrintable(text));
            }
        }
        QVERIFY(!engine.Imap().isConnected());
        // The reports name each file with its place in the batch and count its own bytes.
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.first().Name, QStringLiteral("first.txt"));
        // "delivered before" has 16 characters: the reports count the bytes of the file and not
        // those of its longer base64 form.
        QCOMPARE(reports.first().BytesTotal, qint64(16));
        QCOMPARE(reports.first().FileCount, 2);
        for (const TTransferProgress& report : reports)
            QVERIFY(report.BytesDone <= report.BytesTotal || report.Phase == TTransferPhase::tpFiling);
        // The closing report comes after a cancelled transfer too, so a progress display can rely
        // on it to finish.
        QCOMPARE(reports.last().Step, TTransferStep::tsFinished);

        // A cancel stays requested until cleared; the next upload goes through and shows that
        // the cancelled message never arrived.
        QVERIFY_THROWS_EXCEPTION(EStorageError, engine.UploadFiles({first}, folder));
        engine.ClearCancel();
        engine.SetProgressHook(nullptr);
        engine.UploadFiles({WriteFile(QStringLiteral("after.txt"), "after")}, folder);
        QStringList names;
        for (const auto& file : engine.ListFiles(folder))
            names << file->FileName;
        // The failed attempt just above must not have stored first.txt a second time. With APPEND
        // the folder holds the last upload alone, with SMTP also the file delivered before the
        // cancel.
        QCOMPARE(names, (append ? QStringList{"after.txt"} : QStringList{"first.txt", "after.txt"}));
        QVERIFY(!Find(engine.ListInbox(), QStringLiteral("second.bin")));
    }

    // A cancel that comes once every file was delivered (while it is filed, or after the last
    // APPEND) stops nothing: the upload is not reported as done, nor as undone, but says where the
    // files are.
    void cancelTooLateSaysWhereTheFilesAre_data() {
        AddMethodColumn();
        QTest::addColumn<int>("files");
        // clang-format off
        QTest::newRow("smtp, one")    << QStringLiteral("smtp")   << 1;
        QTest::newRow("smtp, two")    << QStringLiteral("smtp")   << 2;
        QTest::newRow("append, one")  << QStringLiteral("append") << 1;
        QTest::newRow("append, two")  << QStringLiteral("append") << 2;
        // clang-format on
    }
    void cancelTooLateSaysWhereTheFilesAre() {
        QFETCH(int, files);
        TStorageEngine engine;
        const bool append = Method() == TUploadMethod::umAppend;
        Configure(engine, 1, Method());
        const QString folder =
            FFolder + QStringLiteral("/late ") + QString::fromLatin1(QTest::currentDataTag());
        QStringList paths{WriteFile(QStringLiteral("late-a.txt"), "first")};
        if (files == 2)
            paths << WriteFile(QStringLiteral("late-b.txt"), "second");
        engine.SetProgressHook([&](const TTransferProgress& report) {
            // By SMTP the files have all been delivered when filing begins. With APPEND the
            // matching moment is the end of the last file, index files - 1; a request at an
            // earlier one could still stop the batch.
            const bool filing =
                report.Phase == TTransferPhase::tpFiling && report.Step == TTransferStep::tsBegin;
            const bool lastStored = append && report.Phase == TTransferPhase::tpSending &&
                                    report.Step == TTransferStep::tsEnd && report.FileIndex == files - 1;
            if (filing || lastStored)
                engine.RequestCancel();
        });
        try {
            engine.UploadFiles(paths, folder);
            QFAIL("a cancel that came too late passed as success");
        } catch (const ECancelTooLate& e) {
            QCOMPARE(e.Kind(), TErrorKind::ekCancelled);
            // The exception also carries the stored names as a list, so a caller need not read
            // them out of the message text.
            QCOMPARE(e.StoredNames,
                     (files == 1 ? QStringList{"late-a.txt"} : QStringList{"late-a.txt", "late-b.txt"}));
            const QString place =
                QStringLiteral("transfer/late ") + QString::fromLatin1(QTest::currentDataTag());
            // A single file is named within the sentence, while several get one line each. Both
            // forms name the folder where the files now lie.
            if (files == 1)
                QCOMPARE(e.Message(), QStringLiteral("The cancel came too late: \"late-a.txt\" was already "
                                                     "delivered, and is stored in \"%1\".")
                                          .arg(place));
            else
                QCOMPARE(e.Message(),
                         QStringLiteral("The cancel came too late: the files were already delivered.\n"
                                        "late-a.txt: stored in \"%1\"\nlate-b.txt: stored in \"%1\"")
                             .arg(place));
        }
        engine.ClearCancel();
        engine.SetProgressHook(nullptr);
        // Every file is in the folder in spite of the cancel, which is what the exception claims.
        QCOMPARE(engine.ListFiles(folder).size(), qsizetype(files));
        engine.DeleteFolder(folder);
    }

    // Enough files by SMTP that they are filed while the later ones are still sent: the folder
    // lists them in the order given, and none is left waiting in Inbox.
    void filedWhileSendingInTheOrderGiven() {
        TStorageEngine engine;
        Configure(engine);
        const QString folder = FFolder + QStringLiteral("/while sending");
        // Taken before the upload and compared at the end, as the account's Inbox may hold
        // messages that are not this test's.
        const int before = InboxCount(engine);
        QStringList paths;
        QStringList expected;
        // Three times the polling constant and five more, so the count follows the constant if it
        // changes and is not a multiple of it.
        for (int i = 0; i < 3 * TInboxFiling::MessagesPerEarlyPoll + 5; ++i) {
            // Padded to three digits: 7 gives "sent 007.txt".
            const QString name = QStringLiteral("sent %1.txt").arg(i, 3, 10, QLatin1Char('0'));
            paths << WriteFile(name, TestBytes(50 + i, quint32(i)));
            expected << name;
        }
        engine.UploadFiles(paths, folder);
        QStringList names;
        for (const auto& file : engine.ListFiles(folder))
            names << file->FileName;
        QCOMPARE(names, expected);
        QCOMPARE(InboxCount(engine), before);
        engine.DeleteFolder(folder);
    }

    // Nothing reaches Inbox (its next UID stays) and no SMTP server is needed; more files than one
    // MULTIAPPEND takes are all stored, in order.
    void appendLeavesInboxAlone() {
        TStorageEngine engine;
        Configure(engine, 1, TUploadMethod::umAppend);
        TAccountSettings account = engine.Account();
        // An upload that tried to use SMTP would fail to connect, so its success shows that APPEND
        // does without it.
        account.SmtpPort = 1; // nothing listens there
        engine.Configure(account);
        // Gives the STATUS values as one text, such as "UIDNEXT 57 MESSAGES 3". UIDNEXT rises with
        // each arrival and does not fall when a message is expunged, so even one that passed
        // through Inbox briefly would show; the message count alone would miss it.
        const auto inboxNext = [&] {
            TImapClient& imap = engine.Imap();
            imap.connectAndLogin(FStack->User2, FStack->Password2);
            const TImapResult status = imap.execute(
                TImapCommand("STATUS").mailbox(QStringLiteral("INBOX")).atom("(UIDNEXT MESSAGES)"),
                TImapClient::Needs::Authenticated);
            imap.close();
            QByteArrayList values;
            const QList<const TImapResponse*> found = status.responses("STATUS");
            // The response holds its keyword, the mailbox and then the list of values, hence index
            // 2. A shorter or missing response gives an empty text, which the check on "UIDNEXT "
            // reports.
            if (!found.isEmpty() && found.first()->data.size() >= 3)
                for (const ImapValue& value : found.first()->data[2].items)
                    values << value.text;
            return values.join(' ');
        };
        const QByteArray before = inboxNext();
        QVERIFY2(before.contains("UIDNEXT "), before.constData());
        const QString folder = FFolder + QStringLiteral("/append");
        QStringList paths;
        QStringList expected;
        for (int i = 0; i < 130; ++i) {
            const QString name = QStringLiteral("small %1.txt").arg(i, 3, 10, QLatin1Char('0'));
            paths << WriteFile(name, TestBytes(100 + i, quint32(i)));
            expected << name;
        }
        engine.UploadFiles(paths, folder);
        QCOMPARE(inboxNext(), before);
        QStringList names;
        for (const auto& file : engine.ListFiles(folder))
            names << file->FileName;
        QCOMPARE(names, expected);
        const auto file = Find(engine.ListFiles(folder), QStringLiteral("small 129.txt"));
        QVERIFY(file);
        const QString target = FDir.filePath(QStringLiteral("small.bin"));
        engine.DownloadFile(*file, target);
        // The last file has i = 129, so its size is 100 + 129 = 229 bytes. Building the same bytes
        // again saves keeping all 130 contents.
        QCOMPARE(ReadAll(target), TestBytes(229, 129));
    }

    // Cancelled mid-download: the old file keeps its content and no temporary is left.
    void cancelledDownloadKeepsTheOldFile() {
        TStorageEngine engine;
        Configure(engine);
        const QString folder = FFolder + QStringLiteral("/cancel down");
        const QByteArray data = TestBytes(600 * 1024, 11);
        engine.UploadFiles({WriteFile(QStringLiteral("big.bin"), data)}, folder);
        const auto file = engine.ListFiles(folder).first();
        // A directory of its own lets the check below list everything in it, whatever a temporary
        // file might be called.
        const QString into = FDir.filePath(QStringLiteral("cancel down"));
        QDir().mkpath(into);
        const QString target = into + QStringLiteral("/big.bin");
        WriteAll(target, "old content");
        int advances = 0;
        engine.SetProgressHook([&](const TTransferProgress& report) {
            // The counter goes up only on advance reports, and the first of them asks for the
            // cancel. The later check for exactly 1 shows that no more data was reported after it.
            if (report.Step == TTransferStep::tsAdvance && ++advances == 1)
                engine.RequestCancel();
        });
        try {
            engine.DownloadFile(*file, target);
            QFAIL("the cancelled download reported success");
        } catch (const EStorageError& e) {
            QCOMPARE(e.Kind(), TErrorKind::ekCancelled);
            QVERIFY2(e.Message().contains(QStringLiteral("was left as it was")), qPrintable(e.Message()));
        }
        QCOMPARE(advances, 1);
        // A fetch broken off half way leaves the rest of the message unread on the connection, so
        // the connection has to be given up and not used for the next command.
        QVERIFY(!engine.Imap().isConnected());
        QCOMPARE(ReadAll(target), QByteArray("old content"));
        QCOMPARE(QDir(into).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
        engine.ClearCancel();
        // With the request cleared, the same engine and the same entry work again and replace the
        // old content.
        engine.DownloadFile(*file, target);
        QCOMPARE(ReadAll(target), data);
    }

    void cleanupTestCase() {
        if (!FStack)
            return;
        TStorageEngine engine;
        Configure(engine);
        // The filter keeps each folder whose name contains FFolder, so the folders of tests that
        // failed before their own clean-up are removed too.
        QStringList folders = engine.ListFolders().filter(FFolder);
        // Descending order puts a subfolder before its parent, since "_SB/transfer/many" sorts
        // after "_SB/transfer". The deletions thus work from the inside out.
        std::sort(folders.begin(), folders.end(), std::greater<>());
        for (const QString& folder : folders)
            engine.DeleteFolder(folder);
    }
};

QTEST_GUILESS_MAIN(TestEngineTransfer)
#include "tst_enginetransfer.moc"
