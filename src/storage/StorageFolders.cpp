// Folder operations of the engine: the "_SB" namespace on the IMAP server.
#include "storage/EStorageError.h"
#include "storage/FolderRefusal.h"
#include "storage/UGMailStorage.h"

namespace {

const QString Root = QString::fromLatin1(TGmailStorageImpl::RootMailbox);

// A refused CREATE, DELETE or RENAME is an error carrying the server's reply, so a caller never
// updates its view of the folders for a change that did not happen.
void RequireOk(const TImapResult& result, const QString& what, const QString& path,
               const QString& target = {}) {
    if (!result.ok())
        throw FolderRefusal(result.tagged, what, path, target);
}

} // namespace

bool TGmailStorageImpl::IsMailboxName(const QString& text) {
    return text.startsWith(Root);
}

QString TGmailStorageImpl::ToMailboxName(const QString& folder) {
    if (folder == u"/")
        return Root;
    if (IsMailboxName(folder))
        return folder;
    return Root + QLatin1Char('/') + folder;
}

QString TGmailStorageImpl::FolderPath(const QString& mailbox) {
    if (mailbox == Root || mailbox == u"/")
        return QStringLiteral("/");
    if (mailbox.startsWith(Root + QLatin1Char('/')))
        return mailbox.mid(Root.size() + 1);
    return mailbox;
}

// RFC 3501 section 6.3.1. Selecting the tested name deselects whatever was selected, so the
// earlier selection is restored afterwards, whatever the test did.
bool TGmailStorageImpl::FolderExists(const QString& mailbox) {
    const QString previous = FImap.selectedMailbox();
    const QString wire = WireName(mailbox);
    bool exists = false;
    try {
        exists = FImap.select(wire).ok();
    } catch (...) {
        try {
            FImap.select(previous);
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    FImap.select(previous);
    return exists;
}

void TGmailStorageImpl::SelectFolder(const QString& folder) {
    const QString mailbox = ToMailboxName(folder);
    if (!OpenMailbox(mailbox))
        throw EStorageError(
            QStringLiteral("The folder %1 only holds other folders on the server; it has no files.")
                .arg(FolderPath(mailbox)));
}

void TGmailStorageImpl::EnsureRootFolder() {
    TConnectionScope scope(*this);
    if (!FolderExists(Root))
        CreateFolder(Root);
}

// RFC 3501 section 6.3.8: LIST "" * and keep the names below the root, in the server's order,
// as "/" paths whatever the server's separator.
QStringList TGmailStorageImpl::ListFolders() {
    TConnectionScope scope(*this);
    Layout(false);
    const TImapResult result = FImap.list(QString(), QStringLiteral("*"));
    QStringList folders;
    for (const TImapListEntry& entry : result.listEntries()) {
        if (const std::optional<QString> mailbox = LayoutOf(entry).FromWire(entry.name))
            folders << *mailbox;
    }
    return folders;
}

// Not every server names the reason with a response code (Cyrus: "NO Mailbox already exists"),
// so on a refusal without one the folders are looked at before the reason is given.
bool TGmailStorageImpl::MailboxListed(const QString& mailbox) {
    const QString wire = WireName(mailbox);
    for (const TImapListEntry& entry : FImap.list(QString(), wire).listEntries()) {
        if (entry.name == wire && !entry.attributes.contains("\\NonExistent"))
            return true;
    }
    return false;
}

void TGmailStorageImpl::CreateFolder(const QString& folder) {
    TConnectionScope scope(*this);
    const QString mailbox = ToMailboxName(folder);
    TImapResult result = FImap.create(WireName(mailbox));
    if (!result.ok() && result.tagged.code.isEmpty() && MailboxListed(mailbox))
        result.tagged.code = "ALREADYEXISTS";
    RequireOk(result, QStringLiteral("Cannot create the folder \"%1\"").arg(FolderPath(mailbox)),
              FolderPath(mailbox));
}

void TGmailStorageImpl::DeleteFolder(const QString& folder) {
    TConnectionScope scope(*this);
    const QString mailbox = ToMailboxName(folder);
    TImapResult result = FImap.deleteMailbox(WireName(mailbox));
    if (!result.ok() && result.tagged.code.isEmpty() && !MailboxListed(mailbox))
        result.tagged.code = "NONEXISTENT";
    RequireOk(result, QStringLiteral("Cannot delete the folder \"%1\"").arg(FolderPath(mailbox)),
              FolderPath(mailbox));
}

void TGmailStorageImpl::RenameFolder(const QString& oldFolder, const QString& newFolder) {
    TConnectionScope scope(*this);
    const QString from = ToMailboxName(oldFolder);
    const QString to = ToMailboxName(newFolder);
    TImapResult result = FImap.rename(WireName(from), WireName(to));
    if (!result.ok() && result.tagged.code.isEmpty()) {
        if (!MailboxListed(from))
            result.tagged.code = "NONEXISTENT";
        else if (MailboxListed(to))
            result.tagged.code = "ALREADYEXISTS";
    }
    RequireOk(
        result,
        QStringLiteral("Cannot rename the folder \"%1\" to \"%2\"").arg(FolderPath(from), FolderPath(to)),
        FolderPath(from), FolderPath(to));
}
