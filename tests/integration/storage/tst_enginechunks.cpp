// Files larger than one message through the real Postfix and Dovecot (alice's account): stored as
// chunk messages, listed, downloaded, moved and deleted as one file. On a stack started with a
// small MAILSTACK_SIZE_LIMIT the server's own SIZE sets the limit; on a larger one MaxMessageSize
// sets the same figure, so the edges are the same either way. Every case runs for both upload
// methods; Dovecot advertises no APPENDLIMIT, so uploads by APPEND are told the same figure by
// MaxMessageSize, and one case leaves it out to meet the server's own refusal.
#include "LocalStackSettings.h"
#include "TMailStack.h"
#include "TRecordingBodySink.h"
#include "TestFiles.h"
#include "crypto/TBlowfish.h"
#include "crypto/TSha1.h"
#include "storage/EStorageError.h"
#include "storage/TChunkSets.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/TImapCommand.h"
#include "storage/mime/HeaderFields.h"
#include "storage/mime/TChunkHeader.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What a 1 MiB server leaves for our own message.
constexpr qint64 SmallLimit = 1048576 - TMessageLimit::SmtpHeadroom;

} // namespace

class TestEngineChunks : public QObject {
    Q_OBJECT

private:
    std::optional<TMailStack> FStack;
    QTemporaryDir FDir;
    qint64 FMaxMessageSize = 0; // what the engine is told; 0 on a stack whose own limit is small
    qint64 FLimit = 0;          // the limit in use
    bool FAppend = false;       // the case's upload method
    bool FSmallStack = false;   // the server's own limit is the small one
    const QString FFolder = QStringLiteral("_SB/chunks");
    const QString FOther = QStringLiteral("_SB/chunks-moved");

    void Configure(TStorageEngine& engine) {
        FStack->ConfigureEngine(engine, 1);
        TStorageOptions options = engine.Options();
        options.MaxMessageSize = FAppend ? SmallLimit : FMaxMessageSize;
        options.UploadMethod = FAppend ? TUploadMethod::umAppend : TUploadMethod::umSmtp;
        engine.SetOptions(options);
    }

    QString WriteFile(const QString& name, const QByteArray& data) {
        QDir(FDir.path()).mkpath(QStringLiteral("up"));
        const QString path = FDir.filePath(QStringLiteral("up/") + name);
        WriteAll(path, data);
        return path;
    }

    // The largest plain size whose single message stays within the limit, from the format alone.
    qint64 LargestSingle(const QString& name) const {
        qint64 low = 0, high = FLimit;
        while (low < high) {
            const qint64 middle = (low + high + 1) / 2;
            if (TStoredMessageComposer(FStack->User1, name, middle).messageSize() <= FLimit)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    }

    // A stored message from our first field on, without the Message-Id Postfix adds to a message
    // that has none: what the upload sent.
    static QByteArray AsSent(const QByteArray& message) {
        QByteArray sent = message.mid(message.indexOf("From: "));
        const qsizetype headerEnd = sent.indexOf("\r\n\r\n");
        const qsizetype id = sent.indexOf("\r\nMessage-Id: ");
        if (id >= 0 && id < headerEnd)
            sent.remove(id + 2, sent.indexOf("\r\n", id + 2) - id);
        return sent;
    }

    // engine's IMAP client as user 1, logged in, with mailbox selected.
    TImapClient& SelectAsUser1(TStorageEngine& engine, const QString& mailbox) {
        Configure(engine);
        TImapClient& imap = engine.Imap();
        imap.connectAndLogin(FStack->User1, FStack->Password1);
        imap.select(engine.ServerMailboxName(mailbox));
        return imap;
    }

    // Every undeleted message of a folder as the server stores it, by UID.
    QMap<quint32, QByteArray> RawMessages(const QString& mailbox) {
        TStorageEngine engine;
        TImapClient& imap = SelectAsUser1(engine, mailbox);
        imap.uidSearch(TImapCommand().atom("UNDELETED"));
        QMap<quint32, QByteArray> messages;
        for (const quint32 uid : imap.searchResult()) {
            TRecordingBodySink sink;
            imap.fetchBody(QByteArray::number(uid), "", sink, true, true);
            messages[uid] = sink.data;
        }
        imap.close();
        return messages;
    }

    // As another client would: the message uid of the chunk folder is deleted, and, with alter, the
    // message alter makes of it stored in its place. False when a command failed or alter gave
    // nothing.
    bool ReplaceOnServer(quint32 uid, const std::function<QByteArray(const QByteArray&)>& alter) {
        TStorageEngine other;
        TImapClient& imap = SelectAsUser1(other, FFolder);
        const QByteArray set = QByteArray::number(uid);
        bool done = true;
        if (alter) {
            TRecordingBodySink raw;
            const QByteArray altered =
                imap.fetchBody(set, "", raw, true).ok() ? alter(raw.data) : QByteArray();
            done = !altered.isEmpty() && imap.append(other.ServerMailboxName(FFolder), "", altered).ok();
        }
        done = done && imap.uidStore(set, "+FLAGS.SILENT", "(\\Deleted)").ok() && imap.uidExpunge(set).ok();
        imap.close();
        return done;
    }

    // Empties both folders, so each case starts from nothing.
    void Clear() {
        TStorageEngine engine;
        Configure(engine);
        for (const QString& folder : {FFolder, FOther})
            engine.DeleteFiles(folder, engine.ListFiles(folder));
    }

    TFileInfos Upload(const QString& name, const QByteArray& data) {
        Clear();
        TStorageEngine engine;
        Configure(engine);
        engine.UploadFiles({WriteFile(name, data)}, FFolder);
        return engine.ListFiles(FFolder);
    }

    QByteArray Download(const TFileInfo& file, const QString& name) {
        TStorageEngine engine;
        Configure(engine);
        const QString path = FDir.filePath(QStringLiteral("down-") + name);
        QFile::remove(path);
        engine.DownloadFile(file, path);
        return ReadAll(path);
    }

private slots:
    void initTestCase_data() {
        QTest::addColumn<bool>("append");
        QTest::newRow("smtp") << false;
        QTest::newRow("append") << true;
    }

    void init() {
        QFETCH_GLOBAL(bool, append);
        FAppend = append;
    }

    void initTestCase() {
        QString problem;
        FStack = TMailStack::Required(problem);
        if (!FStack)
            QFAIL(qPrintable(problem));
        TStorageEngine engine;
        Configure(engine);
        const TMessageLimit server = engine.MessageLimit();
        FSmallStack = server.Limited() && server.Bytes <= 4 * SmallLimit;
        if (!FSmallStack) {
            FMaxMessageSize = SmallLimit;
            Configure(engine);
        }
        const TMessageLimit limit = engine.MessageLimit();
        FLimit = limit.Bytes;
        QCOMPARE(FLimit, SmallLimit);
        engine.EnsureRootFolder();
        const QStringList folders = engine.ListFolders();
        for (const QString& folder : {FFolder, FOther}) {
            if (!folders.contains(folder))
                engine.CreateFolder(folder);
        }
    }

    void cleanupTestCase() {
        if (!FStack)
            return;
        TStorageEngine engine;
        Configure(engine);
        for (const QString& folder : {FFolder, FOther})
            engine.DeleteFolder(folder);
    }

    // One message up to the limit, chunks from one byte more; N chunks fill exactly N * the chunk.
    void edges_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("extra");  // bytes past the edge
        QTest::addColumn<int>("chunks"); // expected; 0: one plain message
        QTest::newRow("empty file") << QStringLiteral("empty") << 0 << 0;
        QTest::newRow("largest single message") << QStringLiteral("single") << 0 << 0;
        QTest::newRow("one byte more") << QStringLiteral("single") << 1 << 2;
        QTest::newRow("3 chunks exactly") << QStringLiteral("3 chunks") << 0 << 3;
        QTest::newRow("3 chunks and one byte") << QStringLiteral("3 chunks") << 1 << 4;
    }

    void edges() {
        QFETCH(QString, what);
        QFETCH(int, extra);
        QFETCH(int, chunks);
        const QString name = QStringLiteral("edge.bin");
        qint64 size = 0;
        if (what == u"single") {
            size = LargestSingle(name) + extra;
        } else if (what == u"3 chunks") {
            // The room of one chunk, as a file one byte past a single message shows it.
            const TFileInfos two = Upload(name, TestBytes(LargestSingle(name) + 1, 7));
            QCOMPARE(two.size(), 1);
            QVERIFY(two.first()->Chunks);
            const qint64 chunk = two.first()->Chunks->Chunks.first()->Size;
            size = 3 * chunk + extra;
        }
        const QByteArray data = TestBytes(size, quint32(size));
        const TFileInfos files = Upload(name, data);
        QCOMPARE(files.size(), 1);
        const auto& file = files.first();
        QCOMPARE(file->FileName, name);
        QCOMPARE(file->Size, size);
        QCOMPARE(file->Chunks ? file->Chunks->Count : 0, chunks);
        QCOMPARE(IncompleteNote(*file), QString());
        QCOMPARE(Download(*file, name), data);

        // Every stored message within the limit, by what the server stores past its own fields.
        const QMap<quint32, QByteArray> raw = RawMessages(FFolder);
        QCOMPARE(raw.size(), std::max(1, chunks));
        qint64 largest = 0;
        for (const QByteArray& message : raw) {
            const QByteArray sent = AsSent(message);
            QVERIFY2(sent.size() <= FLimit, qPrintable(QString::number(sent.size())));
            largest = std::max<qint64>(largest, sent.size());
            QCOMPARE(sent.contains(TChunkHeader::FieldName), chunks > 0);
        }
        // The size known before sending is the size sent; one byte more would not have fitted.
        if (chunks == 0) {
            QCOMPARE(largest, TStoredMessageComposer(FStack->User1, name, size).messageSize());
            QVERIFY(TStoredMessageComposer(FStack->User1, name, size + 1).messageSize() > FLimit ||
                    what != u"single");
        }
    }

    // Each stored chunk is today's message of its part of the file, plus the chunk field after
    // "Date"; the last one carries the whole file's digest.
    void chunkMessagesAreTheFormat() {
        const QString name = QStringLiteral("format.bin");
        const QByteArray data = TestBytes(2 * LargestSingle(name) + 1000, 11);
        const TFileInfos files = Upload(name, data);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first()->Chunks);
        const TChunkSet& set = *files.first()->Chunks;
        QCOMPARE(set.Count, 3);
        QCOMPARE(set.Sha256, QCryptographicHash::hash(data, QCryptographicHash::Sha256));

        const QMap<quint32, QByteArray> raw = RawMessages(FFolder);
        QCOMPARE(raw.size(), 3);
        qint64 offset = 0;
        QByteArray id;
        for (int index = 1; index <= 3; ++index) {
            const TFileInfo& chunk = *set.Chunks[index - 1];
            const QByteArray message = raw.value(chunk.Uid);
            const QByteArray stored = AsSent(message);
            const QList<THeaderField> fields = ParseHeaderFields(stored);
            QByteArray dateText, boundary, field;
            for (const THeaderField& f : fields) {
                if (f.name == "Date")
                    dateText = f.value;
                if (f.name == "Content-Type")
                    boundary = f.value.mid(f.value.indexOf("boundary=\"") + 10).chopped(1);
                if (f.name == TChunkHeader::FieldName)
                    field = f.value;
            }
            const auto header = TChunkHeader::Parse(field);
            QVERIFY(header);
            QCOMPARE(header->Index, index);
            QCOMPARE(header->Count, 3);
            QCOMPARE(header->WholeSize, qint64(data.size()));
            QCOMPARE(header->Sha256.isEmpty(), index < 3);
            if (index == 1)
                id = header->Id;
            QCOMPARE(header->Id, id);

            const QDateTime date = QDateTime::fromString(QString::fromLatin1(dateText), Qt::RFC2822Date);
            TStoredMessageComposer composer(FStack->User1, TChunkHeader::ChunkName(name, index, 3),
                                            chunk.Size, date, boundary);
            composer.setChunkHeader(*header);
            QByteArray plain = data.mid(offset, chunk.Size);
            offset += chunk.Size;
            TBlowfish cipher;
            cipher.InitFromPassphrase<TSha1>(LocalStackPassphrase);
            QBuffer input(&plain);
            input.open(QIODevice::ReadOnly);
            QByteArray expected;
            composer.write(
                input, [&](char* bytes, qsizetype length) { cipher.EncryptCbc(bytes, bytes, length); },
                [&](const char* bytes, qsizetype length) { expected.append(bytes, length); });
            QCOMPARE(stored, expected);
        }
        QCOMPARE(offset, qint64(data.size()));
    }

    // A reader that knows nothing of chunks sees each chunk as a file of its own, named in order,
    // whose bytes put together are the file.
    void plainReaderSeesChunkFiles() {
        const QString name = QStringLiteral("plain reader.bin");
        const QByteArray data = TestBytes(2 * LargestSingle(name) + 5, 13);
        const TFileInfos files = Upload(name, data);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first()->Chunks);
        QByteArray joined;
        QStringList names;
        for (const auto& chunk : files.first()->Chunks->Chunks) {
            QVERIFY(!chunk->Chunks);
            names << chunk->FileName;
            const QByteArray bytes = Download(*chunk, QStringLiteral("part"));
            QCOMPARE(qint64(bytes.size()), chunk->Size);
            joined += bytes;
        }
        QCOMPARE(names, (QStringList{name + QStringLiteral(".chunk-001-of-003"),
                                     name + QStringLiteral(".chunk-002-of-003"),
                                     name + QStringLiteral(".chunk-003-of-003")}));
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(sorted, names);
        QCOMPARE(joined, data);
    }

    void moveAndDelete() {
        const QString name = QStringLiteral("moved.bin");
        const QByteArray data = TestBytes(2 * LargestSingle(name) + 3, 17);
        const TFileInfos files = Upload(name, data);
        QCOMPARE(files.size(), 1);
        TStorageEngine engine;
        Configure(engine);
        engine.MoveFiles(files, FFolder, FOther);
        QCOMPARE(engine.ListFiles(FFolder).size(), 0);
        QCOMPARE(RawMessages(FFolder).size(), 0);
        const TFileInfos moved = engine.ListFiles(FOther);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first()->Size, qint64(data.size()));
        QCOMPARE(Download(*moved.first(), name), data);
        engine.DeleteFiles(FOther, moved);
        QCOMPARE(engine.ListFiles(FOther).size(), 0);
        QCOMPARE(RawMessages(FOther).size(), 0);
    }

    // Another client removed one chunk: the set is listed once, marked, never downloaded as the
    // file, and deleting it removes what is left.
    void incompleteSet() {
        const QString name = QStringLiteral("broken.bin");
        const QByteArray data = TestBytes(2 * LargestSingle(name) + 9, 19);
        const TFileInfos files = Upload(name, data);
        QCOMPARE(files.size(), 1);
        QVERIFY(ReplaceOnServer(files.first()->Chunks->Chunks[1]->Uid, nullptr));
        TStorageEngine engine;
        Configure(engine);
        const TFileInfos listed = engine.ListFiles(FFolder);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first()->FileName, name);
        QCOMPARE(listed.first()->Chunks->Missing(), 1);
        QCOMPARE(IncompleteNote(*listed.first()), QStringLiteral(" (incomplete: 1 of 3 chunks missing)"));

        const QString path = FDir.filePath(QStringLiteral("broken-out.bin"));
        WriteAll(path, "kept");
        try {
            engine.DownloadFile(*listed.first(), path);
            QFAIL("an incomplete set was downloaded");
        } catch (const EStorageError& e) {
            QCOMPARE(e.Kind(), TErrorKind::ekFormat);
            QVERIFY2(e.Message().contains(QStringLiteral("1 of its 3 chunks are missing")),
                     qPrintable(e.Message()));
        }
        QCOMPARE(ReadAll(path), QByteArray("kept"));
        QCOMPARE(QDir(FDir.path())
                     .entryList({QStringLiteral("broken-out.bin*")}, QDir::Files | QDir::Hidden)
                     .size(),
                 1);

        engine.DeleteFiles(FFolder, listed);
        QCOMPARE(engine.ListFiles(FFolder).size(), 0);
        QCOMPARE(RawMessages(FFolder).size(), 0);
    }

    // Every chunk decrypts, yet the file they give is checked against the digest the last one
    // carries: one that differs, or none, is refused, and the destination stays as it was.
    void lastChunkDigestIsChecked_data() {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("message");
        QTest::newRow("another digest") << false << QStringLiteral("(the SHA-256 differs)");
        QTest::newRow("no digest") << true << QStringLiteral("carries no SHA-256 of the file");
    }

    void lastChunkDigestIsChecked() {
        QFETCH(bool, remove);
        QFETCH(QString, message);
        const QString name = QStringLiteral("digest.bin");
        const TFileInfos files = Upload(name, TestBytes(2 * LargestSingle(name) + 5, 23));
        QCOMPARE(files.size(), 1);
        const bool replaced =
            ReplaceOnServer(files.first()->Chunks->Chunks.last()->Uid, [remove](const QByteArray& message) {
                const QRegularExpressionMatch digest =
                    QRegularExpression(QStringLiteral(";\\r\\n sha256=([0-9a-f]{64})"))
                        .match(QString::fromLatin1(message));
                if (!digest.hasMatch())
                    return QByteArray();
                return QByteArray(message).replace(digest.captured(0).toLatin1(),
                                                   remove ? QByteArray()
                                                          : ";\r\n sha256=" + QByteArray(64, 'a'));
            });
        QVERIFY(replaced);
        TStorageEngine engine;
        Configure(engine);
        const TFileInfos listed = engine.ListFiles(FFolder);
        QCOMPARE(listed.size(), 1);
        QVERIFY(listed.first()->Chunks && listed.first()->Chunks->Complete());
        const QString path = FDir.filePath(QStringLiteral("digest-out.bin"));
        WriteAll(path, "kept");
        try {
            engine.DownloadFile(*listed.first(), path);
            QFAIL("a set whose file does not match its digest was downloaded");
        } catch (const EStorageError& e) {
            QCOMPARE(e.Kind(), TErrorKind::ekFormat);
            QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        }
        QCOMPARE(ReadAll(path), QByteArray("kept"));
    }

    // Format 2 containers are longer than their file: each chunk still fits, and the set comes back.
    void formatTwoChunks() {
        const QString name = QStringLiteral("format2.bin");
        const QByteArray data = TestBytes(2 * LargestSingle(name) + 77, 29);
        Clear();
        TStorageEngine engine;
        Configure(engine);
        TStorageOptions options = engine.Options();
        options.ContainerFormat = 2;
        options.ContainerSalt = QByteArray(16, '\x5c');
        options.KeyDerivation = {1, 8 * 1024}; // quick; the layout does not depend on it
        engine.SetOptions(options);
        engine.UploadFiles({WriteFile(name, data)}, FFolder);
        const TFileInfos files = engine.ListFiles(FFolder);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first()->Chunks);
        QCOMPARE(files.first()->Chunks->Count, 3);
        for (const QByteArray& message : RawMessages(FFolder))
            QVERIFY(AsSent(message).size() <= FLimit);
        const QString path = FDir.filePath(QStringLiteral("format2-out.bin"));
        engine.DownloadFile(*files.first(), path);
        QCOMPARE(ReadAll(path), data);
    }

    // A server that names no limit refuses the message by APPEND as too large (Dovecot's quota
    // says [LIMIT]): the file goes once more in chunks of half that message, and comes back whole.
    void appendRefusedAsTooLarge() {
        if (!FAppend || !FSmallStack)
            QSKIP("needs APPEND on a stack started with a small MAILSTACK_SIZE_LIMIT");
        const QString name = QStringLiteral("refused.bin");
        const QByteArray data = TestBytes(LargestSingle(name) + 64 * 1024, 31);
        Clear();
        TStorageEngine engine;
        Configure(engine);
        TStorageOptions options = engine.Options();
        options.MaxMessageSize = 0;
        engine.SetOptions(options);
        engine.UploadFiles({WriteFile(name, data)}, FFolder);
        const TFileInfos files = engine.ListFiles(FFolder);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first()->Chunks);
        QVERIFY(files.first()->Chunks->Count >= 2);
        QCOMPARE(files.first()->Size, qint64(data.size()));
        QCOMPARE(Download(*files.first(), name), data);
    }

    // Progress runs over the whole file, not chunk by chunk.
    void progressOverTheWholeFile() {
        const QString name = QStringLiteral("progress.bin");
        const QByteArray data = TestBytes(2 * LargestSingle(name) + 100, 23);
        Clear();
        TStorageEngine engine;
        Configure(engine);
        QList<TTransferProgress> reports;
        engine.SetProgressHook([&](const TTransferProgress& p) { reports << p; });
        engine.UploadFiles({WriteFile(name, data)}, FFolder);
        const TFileInfos files = engine.ListFiles(FFolder);
        QCOMPARE(files.size(), 1);
        const QString path = FDir.filePath(QStringLiteral("progress-out.bin"));
        engine.DownloadFile(*files.first(), path);
        QCOMPARE(ReadAll(path), data);
        for (const TTransferPhase phase : {TTransferPhase::tpSending, TTransferPhase::tpReceiving}) {
            qint64 last = -1;
            int begins = 0;
            for (const TTransferProgress& p : reports) {
                if (p.Phase != phase)
                    continue;
                QCOMPARE(p.BytesTotal, qint64(data.size()));
                QVERIFY(p.BytesDone >= last);
                last = p.BytesDone;
                begins += p.Step == TTransferStep::tsBegin;
            }
            QCOMPARE(begins, 1);
            QCOMPARE(last, qint64(data.size()));
        }
    }
};

QTEST_GUILESS_MAIN(TestEngineChunks)
#include "tst_enginechunks.moc"
