// Downloads, deletions and moves of listed files. Files are addressed by UID within the
// UIDVALIDITY the listing saw, so an expunge by another client can never make us act on the
// wrong message.
#include "storage/EStorageError.h"
#include "storage/TChunkSets.h"
#include "storage/TDownloadSink.h"
#include "storage/UGMailStorage.h"

#include <QDir>

namespace {

// One UID is written for each stored message, so a plain file with UID 7 and a file whose present
// chunks have UIDs 9 and 10 give "7,9,10". An empty list gives empty text, which is no valid IMAP
// set, so the callers return before this when they have no files.
QByteArray UidSet(const TFileInfos& files) {
    QByteArrayList uids;
    for (const auto& file : files) {
        // A file in chunks is every chunk found of it.
        for (const auto& part : file->Chunks ? file->Chunks->Present() : TFileInfos{file})
            uids << QByteArray::number(part->Uid);
    }
    return uids.join(',');
}

} // namespace

// Only what follows the last slash is kept: "a/../b.txt" becomes "b.txt", while "a/" leaves
// nothing and throws. DownloadFiles relies on this to name files inside the chosen directory.
QString TGmailStorageImpl::SafeFileName(const QString& name) {
    QString safe = name.section(QLatin1Char('/'), -1);
    if (safe.contains(QChar(0)) || safe.isEmpty() || safe == u"." || safe == u"..")
        throw EStorageError(QStringLiteral("The stored name \"%1\" cannot be used as a file name.").arg(name),
                            TErrorKind::ekFormat);
    return safe;
}

QString TGmailStorageImpl::NumberedFileName(const QString& name, int number) {
    if (number == 1)
        return name;
    // The number goes before the last extension only, so number 2 turns "data.tar.gz" into
    // "data.tar (2).gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    // Position 0 is treated like no dot at all: ".profile" becomes ".profile (2)", not "
    // (2).profile".
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

// RFC 4315 section 1: UIDs are valid only with the UIDVALIDITY they were read under, and only
// in the mailbox now selected.
void TGmailStorageImpl::RequireListedHere(const TFileInfo& file, const QString& mailbox) const {
    // A listed file may carry either the mailbox name or the shorter folder path. The inbox can
    // match only by the first comparison, since ToMailboxName would put its name below the root.
    const bool here = file.Mailbox == mailbox || ToMailboxName(file.Mailbox) == mailbox;
    // The UIDVALIDITY compared is that of the selected mailbox, so callers must select first. A
    // UID of 0 means the listing received none. The mailbox is compared as well because two
    // mailboxes may share a UIDVALIDITY.
    if (file.Uid == 0 || file.UidValidity != FImap.uidValidity() || !here)
        throw EStorageError(QStringLiteral("The folder \"%1\" has changed on the server since it was listed. "
                                           "Refresh the list and try again.")
                                .arg(FolderPath(mailbox)));
}

// RFC 3501 section 6.4.5: UID FETCH uid (BODY[section]), streamed into the destination.
void TGmailStorageImpl::FetchStoredFile(const TFileInfo& file, const QString& destination, int index,
                                        int count) {
    // Built up front because the check below, the receiving notice and the chunk download all need
    // it. The index counts from zero and so equals the number of files already finished: index 2
    // of 5 reads "2 of 5 files were downloaded before it".
    QString cancelled = QStringLiteral("The download of \"%1\" was cancelled; \"%2\" was left as it was.")
                            .arg(file.FileName, QDir::toNativeSeparators(destination));
    if (count > 1)
        cancelled += QStringLiteral(" %1 of %2 files were downloaded before it; the rest were not.")
                         .arg(index)
                         .arg(count);
    // Checked before a sink exists, so a cancel between two files starts nothing for the next one.
    ThrowIfCancelled(cancelled);
    if (file.Chunks)
        return FetchChunkSet(file, destination, index, count, cancelled);
    TDownloadSink sink(destination, ContainerPassphrase());
    sink.SetListedSize(file.Size);
    // The notices below hold references to this local, which is destroyed before the sink, so they
    // may run only during the calls in this method.
    TTransferProgress progress;
    progress.Phase = TTransferPhase::Receiving;
    progress.FileIndex = index;
    progress.FileCount = count;
    progress.Name = file.FileName;
    progress.BytesTotal = file.Size;
    // A cancel thrown from here drops the connection; the sink's temporary is discarded unwritten.
    sink.SetNotices(
        [this, &progress](qint64 size) {
            progress.WireTotal = size;
            Report(progress);
        },
        [this, &progress, &cancelled](qint64 received) {
            progress.Step = TTransferStep::Advance;
            // The plain byte count that follows is an estimate. With 1000 bytes listed and 700 of
            // 1400 wire bytes received it is 500, never above the listed size. Without both totals
            // it assumes base64, four characters for three bytes: 4000 received give 3000.
            progress.WireDone = received;
            // Decrypted bytes trail the received ones by the chunks still in flight.
            progress.BytesDone = progress.WireTotal > 0 && progress.BytesTotal > 0
                                     ? std::min(progress.BytesTotal, qint64(double(progress.BytesTotal) *
                                                                            received / progress.WireTotal))
                                     : received / 4 * 3;
            Report(progress);
            ThrowIfCancelled(cancelled);
        },
        [this, &progress] {
            progress.Step = TTransferStep::End;
            Report(progress);
        });
    // The order matters: the plain size is read only after Finish, and a mismatch throws before
    // Commit.
    FetchPartInto(file, sink);
    sink.Finish();
    RequireListedSize(file, sink);
    sink.Commit();
}

void TGmailStorageImpl::FetchPartInto(const TFileInfo& file, TDownloadSink& sink) {
    // Without a recorded section the part number serves as one, so part 2 is asked for as "2".
    const QByteArray section = file.Section.isEmpty() ? QByteArray::number(file.PartIndex) : file.Section;
    const TImapResult result = FImap.fetchBody(QByteArray::number(file.Uid), section, sink, true);
    if (!result.ok())
        throw EStorageError::Refused(QStringLiteral("Cannot download \"%1\"").arg(file.FileName),
                                     result.text());
    // An OK reply is not enough: a UID FETCH for a message that is gone also succeeds, just
    // without data.
    if (!sink.Started())
        throw EStorageError(
            QStringLiteral("Cannot download \"%1\": the server sent no data for it.").arg(file.FileName),
            TErrorKind::ekFormat);
}

void TGmailStorageImpl::RequireListedSize(const TFileInfo& file, const TDownloadSink& sink) {
    // A negative listed size means unknown and skips the check; a listed size of 0 is still
    // compared.
    if (file.Size >= 0 && sink.PlainBytes() != file.Size)
        throw EStorageError(
            QStringLiteral("The download of \"%1\" is damaged: %2 bytes arrived, %3 were stored.")
                .arg(file.FileName)
                .arg(sink.PlainBytes())
                .arg(file.Size),
            TErrorKind::ekFormat);
}

void TGmailStorageImpl::DownloadFile(const TFileInfo& file, const QString& destination) {
    TConnectionScope scope(*this);
    const QString mailbox = ToMailboxName(file.Mailbox);
    SelectFolder(mailbox);
    RequireListedHere(file, mailbox);
    FetchStoredFile(file, destination, 0, 1);
}

// All names are resolved before the connection is used, so one unusable name stops the batch
// before any download.
void TGmailStorageImpl::DownloadFiles(const TFileInfos& files, const QString& directory) {
    const QDir target(directory);
    QStringList destinations;
    for (const auto& file : files)
        destinations << target.filePath(SafeFileName(file->FileName));
    DownloadFiles(files, destinations);
}

void TGmailStorageImpl::DownloadFiles(const TFileInfos& files, const QStringList& destinations) {
    if (files.size() != destinations.size())
        throw EStorageError(QStringLiteral("Each file to download needs one destination."),
                            TErrorKind::ekInternal);
    if (files.isEmpty())
        return;
    TConnectionScope scope(*this);
    const QString mailbox = ToMailboxName(files.first()->Mailbox);
    SelectFolder(mailbox);
    // Every file must come from the first one's mailbox, and all are checked before the first
    // fetch, so one stale entry stops the whole batch.
    for (const auto& file : files)
        RequireListedHere(*file, mailbox);
    // Files are committed one by one; when one fails, those before it stay downloaded and those
    // after it are not tried.
    for (qsizetype i = 0; i < files.size(); ++i)
        FetchStoredFile(*files[i], destinations[i], int(i), int(files.size()));
}

// Flags and, where the server can remove exactly these messages (UIDPLUS), expunges them.
void TGmailStorageImpl::RemoveMessages(const QByteArray& uids, const QString& what) {
    const TImapResult store = FImap.uidStore(uids, "+FLAGS.SILENT", "(\\Deleted)");
    if (!store.ok())
        throw EStorageError::Refused(what, store.text());
    // Without UIDPLUS there is only the plain EXPUNGE, which would also remove messages other
    // clients have flagged. The originals then stay flagged, which is enough for the listing to
    // leave them out.
    if (FImap.hasCapability("UIDPLUS"))
        FImap.uidExpunge(uids);
}

void TGmailStorageImpl::DeleteFiles(const QString& folder, const TFileInfos& files) {
    TConnectionScope scope(*this);
    const QString mailbox = ToMailboxName(folder);
    // Selecting comes before the test for an empty list, so a folder that cannot be opened is
    // reported even when there is nothing to delete.
    SelectFolder(mailbox);
    if (files.isEmpty())
        return;
    for (const auto& file : files)
        RequireListedHere(*file, mailbox);
    RemoveMessages(UidSet(files), QStringLiteral("Cannot delete files in \"%1\"").arg(FolderPath(mailbox)));
}

// RFC 6851 UID MOVE where offered; else UID COPY, then the originals flagged and expunged.
void TGmailStorageImpl::MoveMessages(const QByteArray& uids, const QString& source,
                                     const QString& destination, const std::function<void()>& answered) {
    const QString what =
        QStringLiteral("Cannot move files from \"%1\" to \"%2\"")
            .arg(source == u"INBOX" ? QStringLiteral("Inbox") : FolderPath(source), FolderPath(destination));
    const bool move = FImap.hasCapability("MOVE");
    const QString target = WireName(destination);
    const TImapResult first = move ? FImap.uidMove(uids, target) : FImap.uidCopy(uids, target);
    // Called once the server has replied but before a refusal throws, so the caller hears of
    // either outcome.
    if (answered)
        answered();
    if (!first.ok())
        throw EStorageError::Refused(what, first.text());
    // The originals are flagged only after the copy succeeded. If flagging is then refused, the
    // messages exist in both folders and the error is thrown.
    if (!move)
        RemoveMessages(uids, what);
}

void TGmailStorageImpl::MoveFiles(const TFileInfos& files, const QString& source,
                                  const QString& destination) {
    TConnectionScope scope(*this);
    const QString from = ToMailboxName(source);
    SelectFolder(from);
    if (files.isEmpty())
        return;
    for (const auto& file : files)
        RequireListedHere(*file, from);
    MoveMessages(UidSet(files), from, ToMailboxName(destination));
}

void TGmailStorageImpl::RecoverFromInbox(const TFileInfos& files, const QString& folder) {
    TConnectionScope scope(*this);
    const QString mailbox = ToMailboxName(folder);
    // Done before the inbox is selected, because FolderExists changes the selection while it
    // tests. The folder is created even when the list of files is empty.
    if (!FolderExists(mailbox))
        CreateFolder(mailbox);
    const QString inbox = QString::fromLatin1(InboxMailbox);
    // Selected directly, since SelectFolder would look for the inbox below the root.
    FImap.select(inbox);
    if (files.isEmpty())
        return;
    for (const auto& file : files)
        RequireListedHere(*file, inbox);
    MoveMessages(UidSet(files), inbox, mailbox);
}

void TGmailStorageImpl::MoveFiles(const QList<int>& numbers, const QString& source,
                                  const QString& destination) {
    TConnectionScope scope(*this);
    const QString from = ToMailboxName(source);
    SelectFolder(from);
    if (numbers.isEmpty())
        return;
    QByteArrayList set;
    for (const int number : numbers)
        set << QByteArray::number(number);
    // The messages that carry these numbers now, by UID, so the copy and the flags agree.
    QByteArrayList uids;
    // Sequence numbers shift when a message is expunged, while UIDs do not, so they are translated
    // once, before anything is changed.
    for (const TImapFetchedMessage& message : FImap.fetch(set.join(','), "(UID)").fetched()) {
        if (const auto uid = message.uid())
            uids << QByteArray::number(*uid);
    }
    // Numbers that brought back no UID are skipped; it is an error only when none is left.
    if (uids.isEmpty())
        throw EStorageError(
            QStringLiteral("The files to move are no longer in \"%1\".").arg(FolderPath(from)));
    MoveMessages(uids.join(','), from, ToMailboxName(destination));
}
