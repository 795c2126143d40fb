/*
 * Works on a folder together with the folders below it, which both measuring and deleting first
 * collect through SubFolders. Deleting sorts that list by depth and carries on past a refusal,
 * remembering what is left so that the folders above it are not tried. The problems are reported
 * together in one error at the end.
 */
#include "storage/TFolderTreeOperation.h"

#include "storage/EStorageError.h"
#include "storage/TMailboxCommands.h"
#include "storage/TStorageSession.h"
#include "storage/imap/TImapCommand.h"
#include "storage/mime/SubjectName.h"

#include <QCoreApplication>

#include <algorithm>

TFolders TFolderTreeOperation::SubFolders(const TFolder& folder) {
    TConnectionScope scope(FSession);
    const QString wire = FSession.WireName(folder);
    TFolders folders;
    for (const TImapListEntry& entry : TMailboxCommands(FSession).ListTree(folder)) {
        // The folder itself can be among the entries; it is recognised by its name on the server.
        if (entry.name == wire)
            continue;
        if (const std::optional<TFolder> below = FSession.LayoutOf(entry).FromWire(entry.name))
            folders << *below;
    }
    return folders;
}

TFolderTreeOperation::TSize TFolderTreeOperation::Measure(const TFolder& folder) {
    TConnectionScope scope(FSession);
    const TFolders below = SubFolders(folder);
    TSize size;
    size.SubFolders = below.size();
    TImapClient& imap = FSession.Imap();
    // The folder comes first, then those below. A placeholder adds no files but is still counted
    // in SubFolders.
    for (const TFolder& each : TFolders{folder} + below) {
        // Placeholders refuse the SELECT and hold nothing.
        if (!imap.select(FSession.WireName(each)).ok())
            continue;
        // UNDELETED leaves out messages already flagged for deletion but not yet expunged. A
        // refused search adds nothing to the count.
        if (imap.search(TImapCommand().atom("UNDELETED").atom("SUBJECT").string(SubjectTag)).ok())
            size.Files += imap.searchResult().size();
    }
    return size;
}

void TFolderTreeOperation::Delete(const TFolder& folder) {
    TConnectionScope scope(FSession);
    TFolders order = SubFolders(folder);
    order << folder;
    // More levels sort first, so a, a/b, a/b/c becomes a/b/c, a/b, a. Being stable, the sort keeps
    // the server's order among folders of equal depth.
    std::stable_sort(order.begin(), order.end(), [](const TFolder& a, const TFolder& b) {
        return a.Levels().size() > b.Levels().size();
    });
    TFolders left;
    QStringList problems;
    for (const TFolder& each : order) {
        // Contains is also true of the folder itself, hence l != each. A skipped folder joins left
        // too, so a refusal of a/b/c holds back a/b and then a, while a/d is still deleted.
        const bool holdsLeft = std::any_of(left.begin(), left.end(),
                                           [&](const TFolder& l) { return l != each && each.Contains(l); });
        if (holdsLeft) {
            left << each;
            problems
                << QCoreApplication::translate("Stowbox", "%1: a folder inside it is left").arg(each.Path());
            continue;
        }
        const TImapResult result = FSession.Imap().deleteMailbox(FSession.WireName(each));
        // A placeholder can vanish with its last child before its own turn comes.
        if (result.ok() || result.tagged.code == "NONEXISTENT")
            continue;
        left << each;
        problems << QStringLiteral("%1: %2").arg(each.Path(), QString::fromUtf8(result.text()));
    }
    // Thrown only after every folder has had its turn; the deletions that succeeded are not
    // undone.
    if (!problems.isEmpty())
        throw EStorageError(
            QCoreApplication::translate("Stowbox",
                                        "Not all of the folder %1 could be deleted. Left on the server:\n%2")
                .arg(folder.Path(), problems.join(QLatin1Char('\n'))));
}
