#include "storage/TDeleteOperation.h"

#include "storage/TMailboxCommands.h"
#include "storage/TStorageSession.h"

void TDeleteOperation::Delete(const TFolder& folder, const TFileInfos& files) {
    TConnectionScope scope(FSession);
    TMailboxCommands mailboxes(FSession);
    mailboxes.Select(folder);
    if (files.isEmpty())
        return;
    for (const auto& file : files)
        mailboxes.RequireListedHere(*file, folder);
    mailboxes.RemoveMessages(TMailboxCommands::UidSet(files),
                             QStringLiteral("Cannot delete files in \"%1\"").arg(folder.Path()));
}
