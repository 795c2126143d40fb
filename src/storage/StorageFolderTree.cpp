// Folders with the folders inside them: what a tree holds, and deleting it whole. Servers differ
// on a DELETE of a mailbox that has children (Dovecot keeps a placeholder, Cyrus refuses), so the
// tree goes deepest first and no folder is deleted while one inside it is left.
#include "storage/EStorageError.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/TImapCommand.h"
#include "storage/mime/SubjectName.h"

#include <algorithm>

QStringList TGmailStorageImpl::SubFolders(const QString& folder) {
    TConnectionScope scope(*this);
    const QString mailbox = ToMailboxName(folder);
    const QString wire = WireName(mailbox);
    QStringList folders;
    for (const TImapListEntry& entry : ListTree(mailbox)) {
        if (entry.name == wire)
            continue;
        if (const std::optional<QString> below = LayoutOf(entry).FromWire(entry.name))
            folders << *below;
    }
    return folders;
}

TGmailStorageImpl::TFolderTreeSize TGmailStorageImpl::MeasureFolderTree(const QString& folder) {
    TConnectionScope scope(*this);
    const QString mailbox = ToMailboxName(folder);
    const QStringList below = SubFolders(mailbox);
    TFolderTreeSize size;
    size.SubFolders = below.size();
    for (const QString& each : QStringList{mailbox} + below) {
        // Placeholders refuse the SELECT and hold nothing.
        if (!FImap.select(WireName(each)).ok())
            continue;
        if (FImap.search(TImapCommand().atom("UNDELETED").atom("SUBJECT").string(kSubjectTag)).ok())
            size.Files += FImap.searchResult().size();
    }
    return size;
}

void TGmailStorageImpl::DeleteFolderTree(const QString& folder) {
    TConnectionScope scope(*this);
    const QString mailbox = ToMailboxName(folder);
    QStringList order = SubFolders(mailbox);
    order << mailbox;
    std::stable_sort(order.begin(), order.end(), [](const QString& a, const QString& b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    QStringList left;
    QStringList problems;
    for (const QString& each : order) {
        const QString inside = each + QLatin1Char('/');
        const bool holdsLeft =
            std::any_of(left.begin(), left.end(), [&](const QString& l) { return l.startsWith(inside); });
        if (holdsLeft) {
            left << each;
            problems << QStringLiteral("%1: a folder inside it is left").arg(FolderPath(each));
            continue;
        }
        const TImapResult result = FImap.deleteMailbox(WireName(each));
        // A placeholder can vanish with its last child before its own turn comes.
        if (result.ok() || result.tagged.code == "NONEXISTENT")
            continue;
        left << each;
        problems << QStringLiteral("%1: %2").arg(FolderPath(each), QString::fromUtf8(result.text()));
    }
    if (!problems.isEmpty())
        throw EStorageError(
            QStringLiteral("Not all of the folder %1 could be deleted. Left on the server:\n%2")
                .arg(FolderPath(mailbox), problems.join(QLatin1Char('\n'))));
}
