#include "storage/imap/TImapResult.h"

QList<const TImapResponse*> TImapResult::responses(QByteArrayView name) const {
    QList<const TImapResponse*> out;
    for (const TImapResponse& r : untagged) {
        if (!r.isStatus() && QByteArrayView(r.name()).compare(name, Qt::CaseInsensitive) == 0)
            out.append(&r);
    }
    return out;
}

QList<TImapFetchedMessage> TImapResult::fetched() const {
    QList<TImapFetchedMessage> out;
    for (const TImapResponse& r : untagged) {
        if (std::optional<TImapFetchedMessage> m = TImapFetchedMessage::from(r))
            out.append(std::move(*m));
    }
    return out;
}

QList<TImapListEntry> TImapResult::listEntries() const {
    QList<TImapListEntry> out;
    for (const TImapResponse& r : untagged) {
        if (std::optional<TImapListEntry> e = TImapListEntry::from(r))
            out.append(std::move(*e));
    }
    return out;
}

QList<quint32> TImapResult::searchNumbers() const {
    QList<quint32> out;
    for (const TImapResponse* r : responses("SEARCH")) {
        for (qsizetype i = 1; i < r->data.size(); ++i) {
            bool ok = false;
            const quint32 n = r->data[i].text.toUInt(&ok);
            if (ok && r->data[i].kind == ImapValue::Kind::Number)
                out.append(n);
        }
    }
    return out;
}
