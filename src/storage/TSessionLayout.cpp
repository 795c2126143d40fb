// Where the folders sit on the server: the personal namespace and the separator, read once per
// connection.
#include "storage/TStorageSession.h"
#include "storage/imap/TImapCommand.h"
#include "storage/imap/TImapNamespace.h"

// RFC 2342. Where the personal namespace has a prefix, a root made at the top level before (by
// this program on such a server) is kept, so the files stored there stay in reach.
const TServerLayout& TStorageSession::Layout(bool needSeparator) {
    if (!FLayout) {
        std::optional<TImapNamespace> personal;
        if (FImap.hasCapability("NAMESPACE"))
            personal = TImapNamespace::fromResult(
                FImap.execute(TImapCommand("NAMESPACE"), TImapClient::Needs::Authenticated));
        if (personal && !personal->prefix.isEmpty()) {
            const QString root = QString::fromLatin1(TFolder::RootName);
            for (const TImapListEntry& entry : FImap.list(QString(), root).listEntries()) {
                if (entry.name == root && !entry.hasAttribute("\\NonExistent")) {
                    personal = TImapNamespace{QString(), entry.delimiter.isEmpty()
                                                             ? personal->separator
                                                             : QString::fromUtf8(entry.delimiter)};
                    break;
                }
            }
        }
        FLayout = personal ? TServerLayout(personal->prefix, personal->separator) : TServerLayout();
        FSeparatorKnown = personal.has_value();
    }
    if (needSeparator && !FSeparatorKnown) {
        // RFC 3501 section 6.3.8: LIST "" "" answers the separator of the top level.
        const QList<TImapListEntry> entries = FImap.list(QString(), QString()).listEntries();
        FLayout = TServerLayout(QString(), entries.isEmpty() ? QStringLiteral("/")
                                                             : QString::fromUtf8(entries.first().delimiter));
        FSeparatorKnown = true;
    }
    return *FLayout;
}

QString TStorageSession::WireName(const TFolder& folder) {
    if (folder.IsInbox())
        return folder.MailboxName();
    return Layout(!folder.IsRoot()).ToWire(folder);
}

TServerLayout TStorageSession::LayoutOf(const TImapListEntry& entry) {
    const TServerLayout& layout = Layout(false);
    return FSeparatorKnown ? layout : TServerLayout(layout.Parent(), QString::fromUtf8(entry.delimiter));
}
