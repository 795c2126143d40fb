/*
 * Turns the untagged responses of one command into typed lists and search results. A search answer
 * may come as SEARCH, with plain numbers, or as ESEARCH, whose ALL set esearchAll() finds and
 * forEachRange() walks. searchCount() and searchNumbers() apply the same filters, so a change to
 * one belongs in the other.
 */
#include "storage/imap/TImapResult.h"

#include "storage/imap/ImapSets.h"

QList<const TImapResponse*> TImapResult::responses(QByteArrayView name) const {
    QList<const TImapResponse*> out;
    for (const TImapResponse& r : untagged) {
        // The pointers refer into untagged, so they hold only while this result lives and that
        // list is unchanged.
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

namespace {

// Calls range(low, high) for each element of a search result's set; false when it is malformed.
template <typename Range> bool forEachRange(QByteArrayView set, Range range) {
    const auto ranges = ParseSequenceSet(set);
    if (!ranges)
        return false;
    for (const auto& [low, high] : *ranges)
        range(low, high);
    return true;
}

// The ALL set of an ESEARCH response (RFC 4731 section 3.1) to the command with this tag: the
// correlator, when there is one, must name it. Empty when the search found nothing.
QByteArray esearchAll(const TImapResponse& r, const QByteArray& tag) {
    // data[0] is the ESEARCH keyword.
    qsizetype i = 1;
    if (i < r.data.size() && r.data[i].isList()) {
        const QList<ImapValue>& correlator = r.data[i].items;
        if (correlator.size() == 2 && correlator[0].text.compare("TAG", Qt::CaseInsensitive) == 0 &&
            correlator[1].text != tag)
            return {};
        ++i;
    }
    if (i < r.data.size() && r.data[i].text.compare("UID", Qt::CaseInsensitive) == 0)
        ++i;
    // search-return-data pairs: ALL set, MIN n, MAX n, COUNT n, or extensions.
    for (; i + 1 < r.data.size(); i += 2) {
        // An ALL value that is not text gives "-" instead of nothing, so searchCount() does not
        // take it for a search without matches.
        if (r.data[i].kind == ImapValue::Kind::Atom &&
            r.data[i].text.compare("ALL", Qt::CaseInsensitive) == 0)
            return r.data[i + 1].isText() ? r.data[i + 1].text : QByteArray("-");
    }
    return {};
}

} // namespace

qint64 TImapResult::searchCount() const {
    qint64 count = 0;
    for (const TImapResponse* r : responses("SEARCH")) {
        for (qsizetype i = 1; i < r->data.size(); ++i) {
            bool ok = false;
            r->data[i].text.toUInt(&ok);
            // ok rules out values above 32 bits, and the kind rules out quoted digits.
            if (ok && r->data[i].kind == ImapValue::Kind::Number)
                ++count;
        }
    }
    for (const TImapResponse* r : responses("ESEARCH")) {
        const QByteArray all = esearchAll(*r, tagged.tag);
        // An empty set is skipped, not malformed. The range 3 to 7 adds 7 - 3 + 1 = 5, in 64 bits
        // so that the widest range fits.
        if (!all.isEmpty() &&
            !forEachRange(all, [&](quint32 low, quint32 high) { count += qint64(high) - low + 1; }))
            return -1;
    }
    return count;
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
    for (const TImapResponse* r : responses("ESEARCH")) {
        forEachRange(esearchAll(*r, tagged.tag), [&](quint32 low, quint32 high) {
            // n is 64 bits wide: a quint32 would wrap to 0 after 4294967295, and a range ending
            // there would never finish.
            for (quint64 n = low; n <= high; ++n)
                out.append(quint32(n));
        });
    }
    return out;
}
