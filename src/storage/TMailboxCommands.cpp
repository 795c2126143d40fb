/*
 * Runs mailbox-level IMAP commands on the session's client, whose currently selected mailbox is
 * the state the methods share. A folder is opened first; only then can listed files be checked
 * against the selection's UIDVALIDITY, and only then do their UIDs name the right messages.
 * RemoveMessages and MoveMessages select nothing themselves and act on whatever mailbox is open.
 * When a SELECT is refused, LIST decides between a placeholder, a folder that is there but
 * refused, and one that is missing.
 */
#include "storage/TMailboxCommands.h"

#include "storage/EStorageError.h"
#include "storage/TChunkSets.h"
#include "storage/TStorageSession.h"

#include <QCoreApplication>

// True means the folder can be opened, not merely that LIST shows it: a placeholder that refuses
// SELECT gives false here but true from Listed. The earlier mailbox is selected again on both
// paths, so a caller must select its own folder afterwards.
bool TMailboxCommands::Exists(const TFolder& folder) {
    TImapClient& imap = FSession.Imap();
    const QString previous = imap.selectedMailbox();
    const QString wire = FSession.WireName(folder);
    bool exists = false;
    try {
        exists = imap.select(wire).ok();
    } catch (...) {
        try {
            imap.select(previous);
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    imap.select(previous);
    return exists;
}

void TMailboxCommands::Select(const TFolder& folder) {
    if (!Open(folder))
        throw EStorageError(
            QCoreApplication::translate(
                "Stowbox", "The folder %1 only holds other folders on the server; it has no files.")
                .arg(folder.Path()));
}

// A refused SELECT leaves no mailbox selected; what follows would fail on the client's state, so
// the refusal is answered here, in the user's terms.
bool TMailboxCommands::Open(const TFolder& folder, const TSelect& selectCommand) {
    const QString wire = FSession.WireName(folder);
    const TImapResult select = selectCommand ? selectCommand(wire) : FSession.Imap().select(wire);
    if (select.ok())
        return true;
    // INBOX is a reserved name in IMAP, so a refusal here is reported as it stands, without a LIST
    // to look for a placeholder or a missing folder.
    if (folder.IsInbox())
        throw EStorageError::Refused(
            QCoreApplication::translate("Stowbox", "The server refused to open %1").arg(folder.MailboxName()),
            select.text());
    // A placeholder, kept by the server for the folders inside it, holds no files.
    const QList<TImapListEntry> tree = ListTree(folder);
    bool listed = false;
    for (const TImapListEntry& entry : tree) {
        // The tree also holds the folders below; only the folder's own entry may decide by its
        // attributes.
        if (entry.name != wire)
            continue;
        listed = true;
        if (entry.hasAttribute("\\Noselect") || entry.hasAttribute("\\NonExistent"))
            return false;
    }
    if (listed)
        throw EStorageError::Refused(
            QCoreApplication::translate("Stowbox", "The server refused to open the folder %1")
                .arg(folder.Path()),
            select.text());
    // Folders below are listed but this one is not: with "a/b" shown and no entry for "a", "a"
    // exists only as a level in the name and counts as a placeholder.
    if (!tree.isEmpty())
        return false;
    // Neither the folder nor anything below it is listed. rrMissing lets a caller tell this from
    // the other refusals.
    const QString serverText = QString::fromUtf8(select.text());
    throw EStorageError(
        QCoreApplication::translate("Stowbox", "The folder %1 does not exist on the server (any more): %2")
            .arg(folder.Path(), serverText),
        TErrorKind::ekRefused, serverText, TRefusalReason::rrMissing);
}

// Not every server names the reason with a response code (Cyrus: "NO Mailbox already exists"),
// so on a refusal without one the folders are looked at before the reason is given.
bool TMailboxCommands::Listed(const TFolder& folder) {
    const QString wire = FSession.WireName(folder);
    for (const TImapListEntry& entry : FSession.Imap().list(QString(), wire).listEntries()) {
        // LIST reads * and % in a name as wildcards, so a folder whose name holds one can bring
        // back others; the exact comparison drops them.
        if (entry.name == wire && !entry.hasAttribute("\\NonExistent"))
            return true;
    }
    return false;
}

QList<TImapListEntry> TMailboxCommands::ListTree(const TFolder& folder) {
    const QString wire = FSession.WireName(folder);
    QList<TImapListEntry> tree;
    // The pattern also matches names that merely begin alike (a*: ab); only the tree is kept.
    for (TImapListEntry& entry : FSession.Imap().list(QString(), wire + QLatin1Char('*')).listEntries()) {
        // Each entry gives its own separator. With "/" and the folder "a", "a" and "a/b" stay and
        // "ab" goes; with no separator there can be no folders below, and only the exact name
        // stays.
        const QString separator = FSession.LayoutOf(entry).Separator();
        if (entry.name == wire || (!separator.isEmpty() && entry.name.startsWith(wire + separator)))
            tree << std::move(entry);
    }
    return tree;
}

// The folder must already be selected, since the UIDVALIDITY compared is that of the open mailbox.
// Two mailboxes may share a UIDVALIDITY, so the file's own mailbox is compared as well. IMAP never
// assigns UID 0.
void TMailboxCommands::RequireListedHere(const TFileInfo& file, const TFolder& folder) {
    if (file.Uid == 0 || file.UidValidity != FSession.Imap().uidValidity() ||
        TFolder::OfListing(file.Mailbox) != folder)
        throw EStorageError(QCoreApplication::translate(
                                "Stowbox", "The folder \"%1\" has changed on the server since it was listed. "
                                           "Refresh the list and try again.")
                                .arg(folder.Path()));
}

// The folder is opened even for an empty list, so one that cannot be opened still throws. A single
// stale file throws before the caller changes anything.
void TMailboxCommands::SelectListed(const TFolder& folder, const TFileInfos& files) {
    Select(folder);
    for (const auto& file : files)
        RequireListedHere(*file, folder);
}

void TMailboxCommands::RemoveMessages(const QByteArray& uids, const QString& what) {
    TImapClient& imap = FSession.Imap();
    const TImapResult store = imap.uidStore(uids, "+FLAGS.SILENT", "(\\Deleted)");
    if (!store.ok())
        throw EStorageError::Refused(what, store.text());
    // A plain EXPUNGE would also remove messages other clients had flagged. Without UIDPLUS these
    // messages therefore stay in the mailbox, flagged \Deleted.
    if (imap.hasCapability("UIDPLUS"))
        imap.uidExpunge(uids);
}

void TMailboxCommands::MoveMessages(const QByteArray& uids, const TFolder& source, const TFolder& destination,
                                    const std::function<void()>& answered) {
    const QString what = QCoreApplication::translate("Stowbox", "Cannot move files from \"%1\" to \"%2\"")
                             .arg(source.Path(), destination.Path());
    TImapClient& imap = FSession.Imap();
    const bool move = imap.hasCapability("MOVE");
    const QString target = FSession.WireName(destination);
    const TImapResult first = move ? imap.uidMove(uids, target) : imap.uidCopy(uids, target);
    // Runs before the result is examined, so a refusal reaches it too; an exception thrown by the
    // command itself skips it.
    if (answered)
        answered();
    if (!first.ok())
        throw EStorageError::Refused(what, first.text());
    // The originals go only after the copy succeeded; flagging them earlier could lose messages
    // whose copy was refused. After UID MOVE nothing is left to remove.
    if (!move)
        RemoveMessages(uids, what);
}

// A plain file with UID 7 and a chunked one whose present chunks have UIDs 8 and 9 give "7,8,9".
// No files give an empty string, which is no valid UID set, so callers must stop before sending
// it.
QByteArray TMailboxCommands::UidSet(const TFileInfos& files) {
    QByteArrayList uids;
    for (const auto& file : files) {
        for (const auto& part : file->Chunks ? file->Chunks->Present() : TFileInfos{file})
            uids << QByteArray::number(part->Uid);
    }
    return uids.join(',');
}
