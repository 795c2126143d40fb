/*
 * Sends folder commands through the session's IMAP client, converting folders to the server's
 * names on the way out and back again when listing. Each method holds a connection scope while it
 * works, and these nest, as when EnsureRoot calls Create. After a refusal the changing methods
 * look for a reason in the server's answer, and failing that in a fresh listing, before they
 * throw.
 */
#include "storage/TFolderOperation.h"

#include "storage/EStorageError.h"
#include "storage/FolderRefusal.h"
#include "storage/TMailboxCommands.h"
#include "storage/TStorageSession.h"

#include <QCoreApplication>

TFolders TFolderOperation::List() {
    TConnectionScope scope(FSession);
    FSession.Layout(false);
    const TImapResult result = FSession.Imap().list(QString(), QStringLiteral("*"));
    TFolders folders;
    for (const TImapListEntry& entry : result.listEntries()) {
        // An entry whose name does not convert to a folder is dropped, so the list holds folders
        // only.
        if (const std::optional<TFolder> folder = FSession.LayoutOf(entry).FromWire(entry.name))
            folders << *folder;
    }
    return folders;
}

void TFolderOperation::EnsureRoot() {
    TConnectionScope scope(FSession);
    if (!TMailboxCommands(FSession).Exists(TFolder::Root()))
        Create(TFolder::Root());
}

QString TFolderOperation::ServerName(const TFolder& folder) {
    TConnectionScope scope(FSession);
    return FSession.WireName(folder);
}

void TFolderOperation::Create(const TFolder& folder) {
    TConnectionScope scope(FSession);
    const TImapResult result = FSession.Imap().create(FSession.WireName(folder));
    if (result.ok())
        return;
    TRefusalReason reason = ReasonOf(result.tagged);
    // Only an answer without a response code leads to the listing; with a code that ReasonOf has
    // no reason for, the reason stays rrNone. result is held by value, so the error still quotes
    // the answer to CREATE after the listing has run.
    if (reason == TRefusalReason::rrNone && result.tagged.code.isEmpty() &&
        TMailboxCommands(FSession).Listed(folder))
        reason = TRefusalReason::rrExists;
    throw FolderRefusal(
        result.tagged, reason,
        QCoreApplication::translate("Stowbox", "Cannot create the folder \"%1\"").arg(folder.Path()),
        folder.Path());
}

void TFolderOperation::Delete(const TFolder& folder) {
    TConnectionScope scope(FSession);
    const TImapResult result = FSession.Imap().deleteMailbox(FSession.WireName(folder));
    if (result.ok())
        return;
    TRefusalReason reason = ReasonOf(result.tagged);
    // The reverse of Create: here it is the folder's absence from the listing that explains the
    // refusal.
    if (reason == TRefusalReason::rrNone && result.tagged.code.isEmpty() &&
        !TMailboxCommands(FSession).Listed(folder))
        reason = TRefusalReason::rrMissing;
    throw FolderRefusal(
        result.tagged, reason,
        QCoreApplication::translate("Stowbox", "Cannot delete the folder \"%1\"").arg(folder.Path()),
        folder.Path());
}

void TFolderOperation::Rename(const TFolder& from, const TFolder& to) {
    TConnectionScope scope(FSession);
    const TImapResult result = FSession.Imap().rename(FSession.WireName(from), FSession.WireName(to));
    if (result.ok())
        return;
    TRefusalReason reason = ReasonOf(result.tagged);
    if (reason == TRefusalReason::rrNone && result.tagged.code.isEmpty()) {
        TMailboxCommands mailboxes(FSession);
        // The source is checked first, so when from is gone and to exists the reason is rrMissing.
        // When from is listed and to is not, it stays rrNone.
        if (!mailboxes.Listed(from))
            reason = TRefusalReason::rrMissing;
        else if (mailboxes.Listed(to))
            reason = TRefusalReason::rrExists;
    }
    throw FolderRefusal(result.tagged, reason,
                        QCoreApplication::translate("Stowbox", "Cannot rename the folder \"%1\" to \"%2\"")
                            .arg(from.Path(), to.Path()),
                        from.Path(), to.Path());
}
