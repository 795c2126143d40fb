/*
 * Deletes listed files by selecting their folder and removing their messages by UID, within one
 * connection scope.
 */
#include "storage/TDeleteOperation.h"

#include "storage/TMailboxCommands.h"
#include "storage/TStorageSession.h"

#include <QCoreApplication>

void TDeleteOperation::Delete(const TFolder& folder, const TFileInfos& files) {
    TConnectionScope scope(FSession);
    TMailboxCommands mailboxes(FSession);
    mailboxes.SelectListed(folder, files);
    // Checked after selecting, so an empty list still selects the folder.
    if (files.isEmpty())
        return;
    mailboxes.RemoveMessages(
        TMailboxCommands::UidSet(files),
        QCoreApplication::translate("Stowbox", "Cannot delete files in \"%1\"").arg(folder.Path()));
}
