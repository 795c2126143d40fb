/*
 * Downloads listed files one after another, each into its own sink, and puts a file under its
 * destination name only once its size has been checked. The folder is selected once, then the
 * entries are fetched in list order, so a failure or cancel ends the run but keeps the files
 * already committed. An entry stored as chunks goes to the chunk set code instead, with the same
 * cancel text.
 */
#include "storage/TDownloadOperation.h"

#include "storage/EStorageError.h"
#include "storage/TChunkSetDownload.h"
#include "storage/TDownloadSink.h"
#include "storage/TMailboxCommands.h"
#include "storage/TStorageSession.h"

#include <QCoreApplication>
#include <QDir>

void TDownloadOperation::Download(const TFileInfos& files, const QStringList& destinations) {
    if (files.size() != destinations.size())
        throw EStorageError(
            QCoreApplication::translate("Stowbox", "Each file to download needs one destination."),
            TErrorKind::ekInternal);
    if (files.isEmpty())
        return;
    TConnectionScope scope(FSession);
    const TFolder folder = TFolder::OfListing(files.first()->Mailbox);
    // One select serves the whole loop and the folder comes from the first entry alone, so all
    // files must belong to it: a UID names a message only within its mailbox.
    TMailboxCommands(FSession).SelectListed(folder, files);
    for (qsizetype i = 0; i < files.size(); ++i)
        Fetch(*files[i], destinations[i], int(i), int(files.size()));
}

void TDownloadOperation::Fetch(const TFileInfo& file, const QString& destination, int index, int count) {
    // Built up front because both cancel checks throw it; with index 2 and count 5 it adds that 2
    // of 5 files were downloaded before this one.
    QString cancelled = QCoreApplication::translate(
                            "Stowbox", "The download of \"%1\" was cancelled; \"%2\" was left as it was.")
                            .arg(file.FileName, QDir::toNativeSeparators(destination));
    if (count > 1)
        cancelled += QCoreApplication::translate(
                         "Stowbox", " %1 of %2 files were downloaded before it; the rest were not.")
                         .arg(index)
                         .arg(count);
    FSession.ThrowIfCancelled(cancelled);
    if (file.Chunks)
        return TChunkSetDownload(FSession).Fetch(file, destination, index, count, cancelled);
    TDownloadSink sink(destination, FSession.Reading({file.FileName}));
    // Both sizes must be set before the fetch, since begin() judges the announced size by them: a
    // listed size of 10 needs at least 4 * ((10 + 2) / 3) = 16 encoded bytes.
    sink.SetListedSize(file.Size);
    sink.SetListedOctets(file.Octets);
    TTransferProgress progress =
        TTransferProgress::Begin(TTransferPhase::tpReceiving, index, count, file.FileName, file.Size);
    // A cancel thrown from here drops the connection; the sink's temporary is discarded unwritten.
    sink.SetNotices(
        [this, &progress](qint64 size) {
            progress.WireTotal = size;
            FSession.Report(progress);
        },
        [this, &progress, &cancelled](qint64 received) {
            progress.Step = TTransferStep::tsAdvance;
            progress.WireDone = received;
            // Decrypted bytes trail the received ones by the chunks still in flight.
            progress.BytesDone = PlainShare(progress.BytesTotal, received, progress.WireTotal);
            FSession.Report(progress);
            FSession.ThrowIfCancelled(cancelled);
        },
        [this, &progress, &sink] {
            progress.Step = TTransferStep::tsEnd;
            progress.Format = sink.Format();
            FSession.Report(progress);
        });
    FetchPartInto(FSession, file, sink);
    // Finish() waits for the writing thread, which counts the plain bytes, so the size check must
    // follow it; Commit() comes last, so a wrong size throws while the destination still has its
    // old content.
    sink.Finish();
    RequireListedSize(file, sink);
    sink.Commit();
}

void TDownloadOperation::FetchPartInto(TStorageSession& session, const TFileInfo& file, TDownloadSink& sink) {
    const QByteArray section = file.Section.isEmpty() ? QByteArray::number(file.PartIndex) : file.Section;
    const TImapResult result = session.Imap().fetchBody(QByteArray::number(file.Uid), section, sink, true);
    if (!result.ok())
        throw EStorageError::Refused(
            QCoreApplication::translate("Stowbox", "Cannot download \"%1\"").arg(file.FileName),
            result.text());
    // A UID FETCH for a message that no longer exists can complete with OK and no data, so an OK
    // result alone does not prove that a body arrived.
    if (!sink.Started())
        throw EStorageError(
            QCoreApplication::translate("Stowbox", "Cannot download \"%1\": the server sent no data for it.")
                .arg(file.FileName),
            TErrorKind::ekFormat);
}

void TDownloadOperation::RequireListedSize(const TFileInfo& file, const TDownloadSink& sink) {
    // A negative listed size means unknown, and then any length passes.
    if (file.Size >= 0 && sink.PlainBytes() != file.Size)
        throw EStorageError(
            QCoreApplication::translate(
                "Stowbox", "The download of \"%1\" is damaged: %2 bytes arrived, %3 were stored.")
                .arg(file.FileName)
                .arg(sink.PlainBytes())
                .arg(file.Size),
            TErrorKind::ekFormat);
}
