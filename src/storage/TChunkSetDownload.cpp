/*
 * Rebuilds a split file from its chunk messages. What the listing already shows to be wrong is
 * refused before the destination is touched; then each chunk is fetched into a sink of its own,
 * and the sinks write in chunk order to one QSaveFile and feed one SHA-256. Two sinks overlap at a
 * time: the earlier one is finished only after the next chunk has arrived. The commit comes last,
 * after the digest has matched, so an exception on the way leaves the destination as it was.
 */
#include "storage/TChunkSetDownload.h"

#include "storage/EStorageError.h"
#include "storage/TChunkSets.h"
#include "storage/TDownloadOperation.h"
#include "storage/TDownloadSink.h"
#include "storage/TMailboxCommands.h"
#include "storage/TSha256.h"
#include "storage/TStorageSession.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

void TChunkSetDownload::Fetch(const TFileInfo& file, const QString& destination, int index, int count,
                              const QString& cancelled) {
    // The entry must carry a chunk set; the pointer is not checked here.
    const TChunkSet& set = *file.Chunks;
    if (!set.Complete())
        throw EStorageError(QCoreApplication::translate(
                                "Stowbox",
                                "\"%1\" is incomplete: %2 of its %3 chunks are missing on the server, so "
                                "it cannot be downloaded. Delete it and upload the file again.")
                                .arg(file.FileName)
                                .arg(set.Missing())
                                .arg(set.Count),
                            TErrorKind::ekFormat);
    const TFolder folder = TFolder::OfListing(file.Mailbox);
    TMailboxCommands mailboxes(FSession);
    qint64 chunkTotal = 0;
    qint64 wireTotal = 0;
    for (const auto& chunk : set.Chunks) {
        mailboxes.RequireListedHere(*chunk, folder);
        chunkTotal += chunk->Size;
        // The body's size as the server reports it, else what a format-1 chunk would take.
        wireTotal += chunk->Octets >= 0 ? chunk->Octets : TStoredMessageComposer::Base64Size(chunk->Size);
    }
    // Refused before the transfer, since the comparison at the end would have nothing to compare
    // with.
    if (set.Sha256.isEmpty())
        throw EStorageError(QCoreApplication::translate(
                                "Stowbox",
                                "The last chunk of \"%1\" carries no SHA-256 of the file, so what its "
                                "chunks give cannot be checked; it is not downloaded.")
                                .arg(file.FileName),
                            TErrorKind::ekFormat);
    if (chunkTotal != set.WholeSize)
        throw EStorageError(QCoreApplication::translate(
                                "Stowbox",
                                "The chunks of \"%1\" do not make up the stored file (%2 bytes in them, "
                                "%3 announced); it cannot be downloaded.")
                                .arg(file.FileName)
                                .arg(chunkTotal)
                                .arg(set.WholeSize),
                            TErrorKind::ekFormat);

    // Writes go to a temporary file, which is discarded if this object is destroyed without a
    // commit.
    QSaveFile whole(destination);
    if (!whole.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EStorageError(QCoreApplication::translate("Stowbox", "Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(destination), whole.errorString()),
                            TErrorKind::ekLocalFile);
    // Declared before the sinks, as the file is, so that both outlive them: the observers hold the
    // digest by reference, even while an exception unwinds.
    TSha256 digest;

    TTransferProgress progress =
        TTransferProgress::Begin(TTransferPhase::tpReceiving, index, count, file.FileName, set.WholeSize);
    progress.WireTotal = wireTotal;
    FSession.Report(progress);
    qint64 plainBefore = 0;
    qint64 wireBefore = 0;
    // The chunk before still decrypts and writes while the next one is asked for and arrives.
    std::unique_ptr<TDownloadSink> before;
    const TFileInfo* beforeChunk = nullptr;
    // Does nothing in the first round, when no earlier sink exists. The size is compared only
    // after Finish, once the chunk's output is complete.
    const auto finishBefore = [&] {
        if (!before)
            return;
        before->Finish();
        TDownloadOperation::RequireListedSize(*beforeChunk, *before);
    };
    int chunkIndex = 0;
    int format = 0;
    for (const auto& chunk : set.Chunks) {
        ++chunkIndex;
        auto sink = std::make_unique<TDownloadSink>(
            whole, destination, FSession.Reading({file.FileName, set.Id, chunkIndex, set.Count}));
        if (before)
            sink->WriteAfter(*before);
        sink->SetListedSize(chunk->Size);
        // Chunks of 400, 400 and 200 bytes in a file of 1000 leave 600, 200 and 0 after them; the
        // sum checked above makes the last one 0.
        sink->SetBytesAfter(set.WholeSize - plainBefore - chunk->Size);
        sink->SetPlainObserver(
            [&digest](const char* data, qsizetype length) { digest.Add(QByteArrayView(data, length)); });
        // Lives for this round only, while the sink lives into the next, so the notices that hold
        // it may run only while this chunk is being fetched.
        qint64 chunkWire = 0;
        sink->SetNotices([&chunkWire](qint64 size) { chunkWire = size; },
                         [&](qint64 received) {
                             // Plain bytes are estimated from the share of the chunk received, as
                             // decryption may lag behind.
                             progress.Step = TTransferStep::tsAdvance;
                             progress.WireDone = wireBefore + received;
                             progress.BytesDone = plainBefore + PlainShare(chunk->Size, received, chunkWire);
                             FSession.Report(progress);
                             FSession.ThrowIfCancelled(cancelled);
                         },
                         [] {});
        TDownloadOperation::FetchPartInto(FSession, *chunk, *sink);
        sink->Close();
        // Must come before the sink is replaced below, or the earlier chunk would go without its
        // size check.
        finishBefore();
        // Chunks of different formats are reported as the highest: 1 and 2 give 2.
        format = std::max(format, sink->Format());
        before = std::move(sink);
        beforeChunk = chunk.get();
        plainBefore += chunk->Size;
        wireBefore += chunkWire;
    }
    // The last chunk has no successor to finish it, and its bytes must all be in the digest before
    // the result is taken.
    finishBefore();
    if (digest.Result() != set.Sha256)
        throw EStorageError(QCoreApplication::translate(
                                "Stowbox",
                                "The download of \"%1\" is damaged: its chunks do not give the file that "
                                "was stored (the SHA-256 differs). \"%2\" was left as it was.")
                                .arg(file.FileName, QDir::toNativeSeparators(destination)),
                            TErrorKind::ekFormat);
    if (!whole.commit())
        throw EStorageError(QCoreApplication::translate("Stowbox", "Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(destination), whole.errorString()),
                            TErrorKind::ekLocalFile);
    // The end is reported only once the file has its final name.
    progress.Step = TTransferStep::tsEnd;
    progress.BytesDone = set.WholeSize;
    progress.Format = format;
    FSession.Report(progress);
}
