#include "storage/TDeleteOperation.h"

#include "storage/TMailboxCommands.h"
#include "storage/TStorageSession.h"

void TDeleteOperation::Delete(const TFolder& folder, const TFileInfos& files) {
    TConnectionScope scope(FSession);
    TMailboxCommands mailboxes(FSession);
    mailboxes.SelectListed(folder, files);
    if (files.isEmpty())
        return;
    mailboxes.RemoveMessages(TMailboxCommands::UidSet(files),
                             QStringLiteral("Cannot delete files in \"%1\"").arg(folder.Path()));
}
