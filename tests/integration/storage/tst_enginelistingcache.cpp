// Cached listings against the real servers: after random changes by another IMAP client (files
// added and deleted, flags set and cleared, chunk sets broken and completed), a listing brought up
// to date from the cache shows exactly what a cold listing shows, round after round.
// STOWBOX_TEST_LISTING_EXTENSIONS=condstore or none lists as if the server offered only CONDSTORE,
// or neither extension.
#include "TMailStack.h"
#include "storage/TChunkSets.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/TImapCommand.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using TExtensions = TStorageOptions::TListingExtensions;

// An unset variable gives an empty array, and any value other than the two tested falls through to
// leOffered, so the run then uses whatever the server announces.
TExtensions ExtensionsUnderTest() {
    const QByteArray named = qgetenv("STOWBOX_TEST_LISTING_EXTENSIONS");
    if (named == "condstore")
        return TExtensions::leCondstoreOnly;
    if (named == "none")
        return TExtensions::leNone;
    return TExtensions::leOffered;
}

// Everything a listing gives but the sequence numbers, which a cached entry does not carry.
QStringList Describe(const TFileInfos& files) {
    // One line per entry, in listing order: two listings compare equal when order, count and every
    // field written here agree, and a mismatch can be printed line by line.
    QStringList lines;
    for (const auto& f : files) {
        QStringList fields;
        for (const THeaderField& field : f->Message ? f->Message->headerFields() : QList<THeaderField>())
            fields << QString::fromLatin1(field.name + '=' + field.value);
        QString line = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                           .arg(f->FileName, f->Mailbox, f->Location)
                           .arg(f->Size)
                           .arg(f->Uid)
                           .arg(f->UidValidity)
                           .arg(QString::fromLatin1(f->Section))
                           .arg(f->Octets)
                           .arg(f->PartIndex) +
                       fields.join(u';') + IncompleteNote(*f);
        // The UIDs of the chunks go into the line, not just their count, so a warm listing that
        // kept an expunged chunk, or missed one that came back under a new UID, differs from the
        // cold one.
        if (f->Chunks) {
            line += QStringLiteral(" set %1 of %2, sha %3:").arg(f->Chunks->Count).arg(f->Chunks->Missing());
            line += QString::fromLatin1(f->Chunks->Sha256.toHex());
            for (const auto& chunk : f->Chunks->Present())
                line += QStringLiteral(" %1/%2").arg(chunk->Uid).arg(chunk->FileName);
        }
        lines << line;
    }
    return lines;
}

} // namespace

class TestEngineListingCache : public QObject {
    Q_OBJECT

private:
    std::optional<TMailStack> FStack;
    QTemporaryDir FDir;
    // Chunks taken out of sets wait in the second folder. It lies beside the listed folder, not
    // below it, and a later change may move them back.
    const QString FFolder = QStringLiteral("_SB/cache-equivalence");
    const QString FHeld = QStringLiteral("_SB/cache-equivalence-held");
    TExtensions FExtensions = ExtensionsUnderTest();

    // An empty ListingCacheDir makes the engine list cold. The options are read back from the
    // engine first, so that what the stack has set stays in force beside the four values changed
    // here.
    void Configure(TStorageEngine& engine, bool cached) {
        FStack->ConfigureEngine(engine, 2);
        TStorageOptions options = engine.Options();
        options.ListingCacheDir = cached ? FDir.filePath(QStringLiteral("cache")) : QString();
        options.ListingExtensions = FExtensions;
        // Small chunks, so a set is a few small messages.
        options.UploadMethod = TUploadMethod::umAppend;
        // The twelve small uploads hold 100 to 507 bytes and stay below this limit, while the
        // 7000, 8000 and 9000 byte files cannot fit in one message and have to be split.
        options.MaxMessageSize = 3000;
        engine.SetOptions(options);
    }

    void Select(TImapClient& imap, const QString& mailbox) {
        const TImapResult result = imap.select(mailbox);
        QVERIFY2(result.ok(), result.text().constData());
    }

    // Gives UIDs, not sequence numbers: an expunge renumbers the messages after it, but a UID
    // stays with its message for as long as the mailbox keeps its UIDVALIDITY.
    QList<quint32> Search(TImapClient& imap, QByteArrayView criterion) {
        imap.uidSearch(TImapCommand(criterion));
        return imap.searchResult();
    }

    void Upload(TStorageEngine& engine, const QString& name, qsizetype size) {
        const QString path = FDir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        file.close();
        engine.UploadFiles({path}, FFolder);
    }

    // One random change by another client; what it did goes to the log.
    void Change(TImapClient& imap, QRandomGenerator& random, QStringList& log) {
        // Both lists are read anew for each change, because the change before may have added or
        // expunged messages. They belong to the folder selected now, so case 7, which selects
        // another, searches again.
        const QList<quint32> all = Search(imap, "ALL");
        const QList<quint32> deleted = Search(imap, "DELETED");
        // The list must not be empty, so each case checks that before it calls this. The pick
        // draws from the seeded generator, which keeps the whole sequence repeatable.
        const auto any = [&](const QList<quint32>& uids) {
            return QByteArray::number(uids.at(random.bounded(int(uids.size()))));
        };
        const QString folder = imap.selectedMailbox();
        // Draws 0 to 7, one case each. A case that finds no candidate changes nothing and logs
        // nothing, so a round may pass with an empty log, and the listings must agree then too.
        switch (random.bounded(8)) {
        case 0: { // a file added
            const QString name = QStringLiteral("added %1.txt").arg(random.bounded(100000));
            QVERIFY(
                imap.append(folder, {}, ComposeStoredMessage(FStack->User2, name, QByteArray(17, 'a'))).ok());
            log << QStringLiteral("add");
            break;
        }
        // It takes a UID like any other new message, so a listing brought up to date meets it
        // among the news and has to leave it out as the cold one does.
        case 1: // a message that is no stored file
            QVERIFY(
                imap.append(folder, {}, "From: x@example.test\r\nSubject: plain mail\r\n\r\nhello\r\n").ok());
            log << QStringLiteral("add plain");
            break;
        case 2: // flagged deleted and left so
            if (!all.isEmpty()) {
                const QByteArray uid = any(all);
                QVERIFY(imap.uidStore(uid, "+FLAGS.SILENT", "(\\Deleted)").ok());
                log << QStringLiteral("flag deleted %1").arg(QString::fromLatin1(uid));
            }
            break;
        case 3: // deleted and expunged
            if (!all.isEmpty()) {
                const QByteArray uid = any(all);
                QVERIFY(imap.uidStore(uid, "+FLAGS.SILENT", "(\\Deleted)").ok());
                // UID EXPUNGE removes this message alone. A plain EXPUNGE would also take those
                // that case 2 left flagged, and case 4 would have nothing to restore.
                QVERIFY(imap.uidExpunge(uid).ok());
                log << QStringLiteral("expunge %1").arg(QString::fromLatin1(uid));
            }
            break;
        case 4: // a deletion taken back
            if (!deleted.isEmpty()) {
                const QByteArray uid = any(deleted);
                QVERIFY(imap.uidStore(uid, "-FLAGS.SILENT", "(\\Deleted)").ok());
                log << QStringLiteral("undelete %1").arg(QString::fromLatin1(uid));
            }
            break;
        case 5: // a flag that changes nothing listed
            if (!all.isEmpty()) {
                const QByteArray uid = any(all);
                // A second draw decides between setting and clearing. Under CONDSTORE a changed
                // flag raises the message's mod-sequence, so the server may report a message whose
                // listing entry must stay the same.
                QVERIFY(imap.uidStore(uid, random.bounded(2) ? "+FLAGS.SILENT" : "-FLAGS.SILENT", "(\\Seen)")
                            .ok());
                log << QStringLiteral("seen %1").arg(QString::fromLatin1(uid));
            }
            break;
        case 6: { // a chunk set broken: one chunk moved out
            // UNDELETED matters because COPY carries flags along: a chunk copied with \Deleted set
            // would not be found by the UNDELETED search that case 7 makes in the holding folder.
            const QList<quint32> chunks = Search(imap, "UNDELETED HEADER X-Stowbox-Chunk \"\"");
            if (!chunks.isEmpty()) {
                const QByteArray uid = any(chunks);
                // The copy has to succeed before the original is flagged and expunged, or the
                // chunk would be lost and no later change could complete its set.
                QVERIFY(imap.uidCopy(uid, FHeldWire).ok());
                QVERIFY(imap.uidStore(uid, "+FLAGS.SILENT", "(\\Deleted)").ok());
                QVERIFY(imap.uidExpunge(uid).ok());
                log << QStringLiteral("break set at %1").arg(QString::fromLatin1(uid));
            }
            break;
        }
        case 7: { // a chunk set completed: a chunk moved back
            Select(imap, FHeldWire);
            const QList<quint32> held = Search(imap, "UNDELETED");
            if (!held.isEmpty()) {
                const QByteArray uid = any(held);
                QVERIFY(imap.uidCopy(uid, folder).ok());
                QVERIFY(imap.uidStore(uid, "+FLAGS.SILENT", "(\\Deleted)").ok());
                QVERIFY(imap.uidExpunge(uid).ok());
                log << QStringLiteral("complete set from %1").arg(QString::fromLatin1(uid));
            }
            // Runs even when nothing was held, since the next change takes the selected mailbox as
            // the folder to work on.
            Select(imap, folder);
            break;
        }
        }
    }

    // The server's own name for the holding folder, which the raw client needs in SELECT and COPY.
    // The engine supplies it in initTestCase, before any change runs.
    QString FHeldWire;

private slots:
    void initTestCase() {
        QString problem;
        FStack = TMailStack::Required(problem);
        if (!FStack)
            QFAIL(qPrintable(problem));
        QVERIFY(FDir.isValid());
        TStorageEngine engine;
        Configure(engine, false);
        // Folders left by an earlier run are deleted first, so that neither old files nor held
        // chunks enter the comparison.
        for (const QString& folder : {FFolder, FHeld}) {
            if (engine.ListFolders().contains(folder))
                engine.DeleteFolder(folder);
            engine.CreateFolder(folder);
        }
        FHeldWire = engine.ServerMailboxName(FHeld);
    }

    void warmListingsEqualColdOnes() {
        TStorageEngine cold, warm, uploader;
        Configure(cold, false);
        Configure(warm, true);
        Configure(uploader, false);
        QStringList trace;
        warm.SetTraceHook([&](const QString& line) { trace << line; });
        for (int i = 0; i < 12; ++i)
            Upload(uploader, QStringLiteral("file %1.txt").arg(i), 100 + 37 * i);
        for (int i = 0; i < 3; ++i)
            Upload(uploader, QStringLiteral("set %1.bin").arg(i), 7000 + 1000 * i);
        // The first warm listing finds the cache directory empty and has to fill it; the rounds
        // below build on what it stored.
        QCOMPARE(Describe(warm.ListFiles(FFolder)), Describe(cold.ListFiles(FFolder)));

        TImapClient other;
        other.setEndpoint(FStack->Imaps());
        QVERIFY(other.connectAndLogin(FStack->User2, FStack->Password2));
        const QString wire = warm.ServerMailboxName(FFolder);
        Select(other, wire);
        // QRESYNC implies CONDSTORE, so a server naming just the former counts for both. With the
        // switch at condstore, qresync is false and condstore still follows the server.
        const bool qresync = other.hasCapability("QRESYNC") && FExtensions == TExtensions::leOffered;
        const bool condstore = (other.hasCapability("CONDSTORE") || other.hasCapability("QRESYNC")) &&
                               FExtensions != TExtensions::leNone;
        // The seed is printed with a failure; putting it here in place of the random one repeats
        // the same draws.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        for (int round = 0; round < 10; ++round) {
            QStringList log;
            // Starts at 0 to 3 and counts down through 0, which makes one to four changes a round.
            for (int change = random.bounded(4); change >= 0; --change)
                Change(other, random, log);
            other.noop();
            // Cleared after the changes and before the warm listing, so the commands checked below
            // are those of this listing alone.
            trace.clear();
            const QStringList warmFiles = Describe(warm.ListFiles(FFolder));
            const QStringList coldFiles = Describe(cold.ListFiles(FFolder));
            const QString context =
                QStringLiteral("seed %1, round %2: %3").arg(seed).arg(round).arg(log.join(u", "));
            QVERIFY2(warmFiles == coldFiles,
                     qPrintable(context + QStringLiteral("\nwarm:\n") + warmFiles.join(u'\n') +
                                QStringLiteral("\ncold:\n") + coldFiles.join(u'\n')));
            // The warm listing came from the cache, by the way the server and the switch allow.
            const QString commands = trace.join(u'\n');
            // This search is what a listing without a usable cache sends, as the end of the test
            // confirms. Without this check a warm engine that ignored its cache would pass the
            // comparison.
            QVERIFY2(!commands.contains(QStringLiteral(" SEARCH UNDELETED SUBJECT")), qPrintable(context));
            // Compared for equality, so the test also fails when the parameter is sent although
            // the server or the switch rules it out.
            QVERIFY2(commands.contains(QStringLiteral("(QRESYNC (")) == qresync, qPrintable(commands));
            QVERIFY2(commands.contains(QStringLiteral("(CONDSTORE)")) == (condstore && !qresync),
                     qPrintable(commands));
        }
        other.close();

        // A folder made anew has another UIDVALIDITY: the cache is thrown away.
        const QStringList before = Describe(warm.ListFiles(FFolder));
        // The cold engine replaces the folder, so the warm one can learn of it only from the
        // server.
        cold.DeleteFolder(FFolder);
        cold.CreateFolder(FFolder);
        Upload(uploader, QStringLiteral("after.txt"), 5);
        trace.clear();
        const QStringList after = Describe(warm.ListFiles(FFolder));
        QCOMPARE(after, Describe(cold.ListFiles(FFolder)));
        // Equal listings alone would not show that both hold just the new file.
        QCOMPARE(after.size(), 1);
        QVERIFY(trace.join(u'\n').contains(QStringLiteral(" SEARCH UNDELETED SUBJECT")));
    }
};

QTEST_GUILESS_MAIN(TestEngineListingCache)
#include "tst_enginelistingcache.moc"
