// ListFiles against the real mail stack, on messages placed with APPEND (bob's account).
#include "LocalStackSettings.h"
#include "TMailStack.h"
#include "storage/EStorageError.h"
#include "storage/TFileInfo.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/TImapCommand.h"

#include <QtTest>

// The stack is looked up once for the whole class. FFolder is made in initTestCase() and removed
// in cleanupTestCase(), and only listsNamesSizesAndIdentity() fills it. The other tests use
// folders of their own, or the root, so their messages cannot upset its exact list.
class TestEngineListing : public QObject {
    Q_OBJECT

private:
    std::optional<TMailStack> FStack;
    // Written with the _SB/ prefix, the form in which ListFolders and TFileInfo::Mailbox give
    // paths, so it can be compared with them directly.
    const QString FFolder = QStringLiteral("_SB/listing");

    void Configure(TStorageEngine& engine) {
        TStorageOptions options;
        options.CaFile = FStack->CaFile;
        options.ContainerPassphrase = LocalStackPassphrase;
        engine.SetOptions(options);
        engine.Configure(true, true, FStack->Host, FStack->User2, FStack->Password2, FStack->Host,
                         FStack->User2, FStack->Password2, FStack->ImapsPort, FStack->SubmissionPort, true);
    }

    // Places a raw message through the engine's IMAP client, which allows flags and contents of
    // the test's choosing. A failed check in here returns only from this helper: the test is
    // marked as failed, but its next lines still run.
    void Append(TStorageEngine& engine, const QByteArray& message, QByteArrayView flags = {}) {
        // The client speaks the server's own names, so the engine's path has to be translated
        // before APPEND.
        const QString mailbox = engine.ServerMailboxName(FFolder);
        TImapClient& imap = engine.Imap();
        QVERIFY(imap.connectAndLogin(FStack->User2, FStack->Password2));
        const TImapResult result = imap.append(mailbox, flags, message);
        // Closed before the result is checked, because QVERIFY2 returns on failure and would leave
        // the connection open.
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
        // Clears what an interrupted run left behind; old messages would add entries to the exact
        // list compared below.
        if (engine.ListFolders().contains(FFolder))
            engine.DeleteFolder(FFolder);
        engine.CreateFolder(FFolder);
    }

    // Six messages go in and four entries come out. The one flagged \Deleted and the one without
    // an attachment must not appear, although the latter has STOWBOX in its subject.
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
        // Size is that of the file's contents, not of the encoded attachment: the 17 bytes stored
        // first are listed as 17, and an empty file as 0.
        for (const auto& file : files)
            seen << QStringLiteral("%1 %2").arg(file->FileName).arg(file->Size);
        // Entries keep the order in which the messages were appended, and the repeated name stays
        // as two entries, at positions 0 and 3.
        QCOMPARE(seen, (QStringList{QStringLiteral("notes_2024, final.txt 17"), QStringLiteral("empty 0"),
                                    QStringLiteral("Bücher café.pdf 58"),
                                    QStringLiteral("notes_2024, final.txt 3")}));
        for (const auto& file : files) {
            QCOMPARE(file->Mailbox, FFolder);
            QCOMPARE(file->Location, FFolder);
            // IMAP numbers the parts of a multipart message from 1, so the file is the second
            // part, and section 2 is what a fetch would ask for.
            QCOMPARE(file->PartIndex, 2);
            QCOMPARE(file->Section, QByteArray("2"));
            // IMAP allows no zero for either value, so zero would mean it was not read. A UID
            // names a message for good only together with its folder's UIDVALIDITY.
            QVERIFY(file->Uid > 0);
            QVERIFY(file->UidValidity > 0);
        }
        // Two files of one name are two messages.
        QVERIFY(files[0]->MessageNumber != files[3]->MessageNumber);
        QVERIFY(files[0]->Uid != files[3]->Uid);
    }

    // The listing reads only a few header fields; on a folder of odd messages it gives exactly
    // what reading each message's whole header gives.
    void sameEntriesAsFromWholeHeaders() {
        // Builds the expected entries by hand through the IMAP client, from each message's whole
        // header and structure, and then compares them with what ListFiles returns for the same
        // folder.
        TStorageEngine engine;
        Configure(engine);
        const QString folder = QStringLiteral("_SB/listing-varied");
        if (engine.ListFolders().contains(folder))
            engine.DeleteFolder(folder);
        engine.CreateFolder(folder);
        const QByteArray user = FStack->User2.toUtf8();
        // Builds a message with two attachments. The header passed in must end with a line break,
        // as MIME-Version is added straight after it. The second part spells its encoding in
        // capitals, since encoding names ignore case.
        const auto twoParts = [](const QByteArray& header, const QByteArray& first,
                                 const QByteArray& second) {
            const auto part = [](const QByteArray& name, const QByteArray& encoding) {
                return "--b\r\nContent-Type: application/octet-stream; name=\"" + name +
                       "\"\r\nContent-Transfer-Encoding: " + encoding + "\r\n\r\nQUJD\r\n";
            };
            return header + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n" +
                   part(first, "base64") + part(second, "BASE64") + "--b--\r\n";
        };
        // Header lines a delivering server adds in front, one of them folded with a tab, so the
        // Subject is no longer near the top.
        const QByteArray trace = "Return-Path: <" + user +
                                 ">\r\nReceived: from localhost\r\n\tby vm with LMTP;"
                                 " Wed, 5 Mar 2025 14:03:10 +0100\r\n";
        // The composed names cover non-ASCII text, a length of 187 characters (30 times 6, plus 7)
        // and doubled spaces. The hand-made subjects are prefixed, encoded in ISO-8859-1, in lower
        // case and folded over two lines, with dates that are valid, missing or unreadable.
        const QList<QByteArray> messages{
            ComposeStoredMessage(FStack->User2, QStringLiteral("Grüße aus Köln_€.txt"), "abc"),
            ComposeStoredMessage(FStack->User2, QString("word, ").repeated(30) + "end.bin", "0123456789"),
            ComposeStoredMessage(FStack->User2, QStringLiteral("a  b,c.txt"), QByteArray(58, 'x')),
            trace + ComposeStoredMessage(FStack->User2, QStringLiteral("traced.bin"), "1234"),
            twoParts("Subject: Fwd> STOWBOX:a.txt:,17 b.txt 5\r\nDate: Thu, 6 Mar 2025 09:00:00 +0000\r\n",
                     "a.txt.crp", "b.txt.crp"),
            twoParts("Subject: =?ISO-8859-1?Q?STOWBOX:caf=E9.txt:,8?=\r\n",
                     "=?ISO-8859-1?Q?caf=E9.txt.crp?=", "report.pdf"),
            twoParts("subject: stowbox:lower.txt:\r\n", "lower.txt.crp", "other.txt.crp"),
            twoParts("Subject: STOWBOX:folded\r\n name.txt:,4\r\nDate: not a date\r\n", "folded name.txt.crp",
                     "x"),
            "Subject: STOWBOX without parts\r\n\r\nhello\r\n",
        };
        TImapClient& imap = engine.Imap();
        // This one login serves the appends as well as the search and fetch below.
        QVERIFY(imap.connectAndLogin(FStack->User2, FStack->Password2));
        const QString mailbox = engine.ServerMailboxName(folder);
        for (const QByteArray& message : messages)
            QVERIFY(imap.append(mailbox, {}, message).ok());

        // What a listing made of each found message's whole header and structure.
        QVERIFY(imap.select(mailbox).ok());
        // IMAP matches SUBJECT as a substring and without regard to case, so the subjects
        // beginning with Fwd> and with stowbox in lower case are found too.
        QVERIFY(imap.search(TImapCommand().atom("UNDELETED").atom("SUBJECT").string("STOWBOX")).ok());
        const QList<quint32> found = imap.searchResult();
        QByteArrayList set;
        for (const quint32 number : found)
            set << QByteArray::number(number);
        // Keyed by sequence number because a server may answer a FETCH in any order. Walking
        // through found afterwards restores the order of the search.
        QHash<quint32, TImapFetchedMessage> whole;
        for (const TImapFetchedMessage& message :
             imap.fetch(set.join(','), "(UID RFC822.HEADER BODYSTRUCTURE)").fetched())
            whole.insert(message.sequence, message);
        // Turns an entry into one line of text, so that a mismatch shows which field differs. Date
        // and subject are read from the entry's message header, the part a listing that reads
        // fewer fields could lose.
        const auto describe = [](const TFileInfo& file) {
            return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                .arg(file.MessageNumber)
                .arg(file.Uid)
                .arg(file.FileName)
                .arg(file.Size)
                .arg(file.PartIndex)
                .arg(QString::fromLatin1(file.Section))
                .arg(file.Message->field("Date"))
                .arg(file.Message->subject());
        };
        QStringList expected;
        for (const quint32 number : found) {
            const TImapFetchedMessage& message = whole[number];
            // One message can give several entries or none, so the expected list grows by entry,
            // not by message.
            for (const auto& file :
                 MakeFileInfos(folder, int(number), message.uid().value_or(0), imap.uidValidity(),
                               message.item("RFC822.HEADER")->text, *message.item("BODYSTRUCTURE")))
                expected << describe(*file);
        }
        imap.close();
        // Four composed messages give one entry each, four two-part messages give two each, and
        // the one without parts gives none: 4 + 8 + 0 = 12. Without this check, two empty lists
        // would also compare equal.
        QCOMPARE(expected.size(), 12);

        QStringList listed;
        for (const auto& file : engine.ListFiles(folder))
            listed << describe(*file);
        // Compares the order as well as the contents.
        QCOMPARE(listed, expected);
        engine.DeleteFolder(folder);
    }

    void topFolderAndEmptyFolder() {
        TStorageEngine engine;
        Configure(engine);
        engine.CreateFolder(QStringLiteral("listing-empty"));
        // An empty folder gives an empty list, not an error.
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
        // The pointer is still null if the file was not listed; stopping here protects the lines
        // that dereference it.
        QVERIFY2(top, qPrintable(name));
        // The folder was asked for as / but is reported under its full path.
        QCOMPARE(top->Mailbox, QStringLiteral("_SB"));
        QCOMPARE(top->Size, qint64(4));
        engine.DeleteFiles(QStringLiteral("/"), {top});
        for (const auto& file : engine.ListFiles(QStringLiteral("/")))
            QVERIFY(file->FileName != name);
    }

    // Names in RFC 2231's forms, as current mail programs write them, list and download.
    void rfc2231NamesListAndDownload() {
        TStorageEngine engine;
        Configure(engine);
        const QString folder = QStringLiteral("_SB/listing-2231");
        if (engine.ListFolders().contains(folder))
            engine.DeleteFolder(folder);
        engine.CreateFolder(folder);
        const QString name = QStringLiteral("Grüße aus Köln.txt");
        // The composer writes each parameter on a line of its own.
        QString message = QString::fromLatin1(ComposeStoredMessage(FStack->User2, name, "hello"));
        // The pattern needs the parameter at the start of a folded line, so it cannot match inside
        // filename=. The new form splits the name in two: name*0* names the charset and holds
        // "Grüße aus", and name*1* continues with " Köln.txt.crp". Each %XX is one UTF-8 byte, so
        // %C3%BC is ü.
        message.replace(
            QRegularExpression(QStringLiteral("\r\n +name=[^\r]*")),
            QStringLiteral("\r\n name*0*=UTF-8''Gr%C3%BC%C3%9Fe%20aus;\r\n name*1*=%20K%C3%B6ln.txt.crp"));
        message.replace(QRegularExpression(QStringLiteral("\r\n +filename=[^\r]*")),
                        QStringLiteral("\r\n filename*=UTF-8''Gr%C3%BC%C3%9Fe%20aus%20K%C3%B6ln.txt.crp"));
        // If a pattern stopped matching, the message would keep its old form and the test would
        // pass without trying RFC 2231 at all.
        QVERIFY2(message.contains(u"name*1*=") && message.contains(u"filename*="), qPrintable(message));
        TImapClient& imap = engine.Imap();
        QVERIFY(imap.connectAndLogin(FStack->User2, FStack->Password2));
        QVERIFY(imap.append(engine.ServerMailboxName(folder), {}, message.toLatin1()).ok());
        imap.close();

        const TFileInfos files = engine.ListFiles(folder);
        QCOMPARE(files.size(), 1);
        // The parts are decoded and joined, and the .crp ending is taken off.
        QCOMPARE(files[0]->FileName, name);
        QCOMPARE(files[0]->Size, qint64(5));
        QTemporaryDir dir;
        // The listed name comes out of a message, so it is turned into a local file name before it
        // becomes part of a path.
        const QString target = dir.filePath(TStorageEngine::SafeFileName(files[0]->FileName));
        engine.DownloadFile(*files[0], target);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("hello"));
        engine.DeleteFolder(folder);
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
            // The refusal came from the server, and its words are kept beside the engine's own
            // message.
            QVERIFY2(!e.ServerText().isEmpty(), e.what());
        }
        QVERIFY(!engine.Imap().isConnected());
    }

    void placeholderListsNothing() {
        // A folder made only by making one inside it, where the server keeps it as a placeholder.
        TStorageEngine engine;
        Configure(engine);
        engine.CreateFolder(QStringLiteral("listing-holder/inner"));
        // The holder was never created by itself, yet it has to show up in the tree.
        QVERIFY(engine.ListFolders().contains(QStringLiteral("_SB/listing-holder")));
        // A name that exists only as a placeholder cannot be selected in IMAP; listing it must
        // still give an empty result and not throw.
        QVERIFY(engine.ListFiles(QStringLiteral("listing-holder")).isEmpty());
        engine.DeleteFolderTree(QStringLiteral("listing-holder"));
        // Matches any path containing the name, so neither the holder nor the inner folder may be
        // left.
        QVERIFY(engine.ListFolders().filter(QStringLiteral("listing-holder")).isEmpty());
    }

    void cleanupTestCase() {
        // QtTest runs cleanupTestCase() even when initTestCase() has failed, and then there is no
        // stack to dereference.
        if (!FStack)
            return;
        TStorageEngine engine;
        Configure(engine);
        engine.DeleteFolder(FFolder);
    }
};

QTEST_GUILESS_MAIN(TestEngineListing)
#include "tst_enginelisting.moc"
