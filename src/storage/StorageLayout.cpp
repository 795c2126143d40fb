// Where the folders sit on the server: the personal namespace, the separator, and the mapping of
// the folders' "/" paths to the server's mailbox names.
#include "storage/EStorageError.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/TImapNamespace.h"

namespace {

bool HasAttribute(const TImapListEntry& entry, const char* attribute) {
    for (const QByteArray& a : entry.attributes) {
        if (a.compare(attribute, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// RFC 2342. Where the personal namespace has a prefix, a root made at the top level before (by
// this program on such a server) is kept, so the files stored there stay in reach.
const TFolderPath& TGmailStorageImpl::Layout(bool needSeparator) {
    if (!FLayout) {
        std::optional<TImapNamespace> personal;
        if (FImap.hasCapability("NAMESPACE"))
            personal = TImapNamespace::fromResult(
                FImap.execute(TImapCommand("NAMESPACE"), TImapClient::Needs::Authenticated));
        if (personal && !personal->prefix.isEmpty()) {
            const QString root = QString::fromLatin1(RootMailbox);
            for (const TImapListEntry& entry : FImap.list(QString(), root).listEntries()) {
                if (entry.name == root && !HasAttribute(entry, "\\NonExistent")) {
                    personal = TImapNamespace{QString(), entry.delimiter.isEmpty()
                                                             ? personal->separator
                                                             : QString::fromUtf8(entry.delimiter)};
                    break;
                }
            }
        }
        FLayout = personal ? TFolderPath(personal->prefix, personal->separator) : TFolderPath();
        FSeparatorKnown = personal.has_value();
    }
    if (needSeparator && !FSeparatorKnown) {
        // RFC 3501 section 6.3.8: LIST "" "" answers the separator of the top level.
        const QList<TImapListEntry> entries = FImap.list(QString(), QString()).listEntries();
        FLayout = TFolderPath(QString(), entries.isEmpty() ? QStringLiteral("/")
                                                           : QString::fromUtf8(entries.first().delimiter));
        FSeparatorKnown = true;
    }
    return *FLayout;
}

QString TGmailStorageImpl::WireName(const QString& mailbox) {
    if (!IsMailboxName(mailbox))
        return mailbox;
    return Layout(mailbox.contains(QLatin1Char('/'))).ToWire(mailbox);
}

QString TGmailStorageImpl::ServerMailboxName(const QString& folder) {
    TConnectionScope scope(*this);
    return WireName(ToMailboxName(folder));
}

TFolderPath TGmailStorageImpl::LayoutOf(const TImapListEntry& entry) {
    const TFolderPath& layout = Layout(false);
    return FSeparatorKnown ? layout : TFolderPath(layout.Parent(), QString::fromUtf8(entry.delimiter));
}

QList<TImapListEntry> TGmailStorageImpl::ListTree(const QString& mailbox) {
    const QString wire = WireName(mailbox);
    QList<TImapListEntry> tree;
    // The pattern also matches names that merely begin alike (a*: ab); only the tree is kept.
    for (TImapListEntry& entry : FImap.list(QString(), wire + QLatin1Char('*')).listEntries()) {
        const QString separator = LayoutOf(entry).Separator();
        if (entry.name == wire || (!separator.isEmpty() && entry.name.startsWith(wire + separator)))
            tree << std::move(entry);
    }
    return tree;
}

// RFC 3501 section 6.3.1. A refused SELECT leaves no mailbox selected; what follows would fail
// on the client's state, so the refusal is answered here, in the user's terms.
bool TGmailStorageImpl::OpenMailbox(const QString& mailbox) {
    const TImapResult select = FImap.select(WireName(mailbox));
    if (select.ok())
        return true;
    const QString serverText = QString::fromUtf8(select.text());
    if (IsMailboxName(mailbox)) {
        // A placeholder, kept by the server for the folders inside it, holds no files.
        const QString wire = WireName(mailbox);
        const QList<TImapListEntry> tree = ListTree(mailbox);
        bool listed = false;
        for (const TImapListEntry& entry : tree) {
            if (entry.name != wire)
                continue;
            listed = true;
            if (HasAttribute(entry, "\\Noselect") || HasAttribute(entry, "\\NonExistent"))
                return false;
        }
        if (listed)
            throw EStorageError::Refused(
                QStringLiteral("The server refused to open the folder %1").arg(FolderPath(mailbox)),
                select.text());
        if (!tree.isEmpty())
            return false;
        throw EStorageError(QStringLiteral("The folder %1 does not exist on the server (any more): %2")
                                .arg(FolderPath(mailbox), serverText),
                            TErrorKind::ekRefused, serverText);
    }
    throw EStorageError::Refused(QStringLiteral("The server refused to open %1").arg(mailbox), select.text());
}
