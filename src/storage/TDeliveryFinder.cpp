#include "storage/TDeliveryFinder.h"

#include "storage/imap/BodyStructure.h"
#include "storage/imap/TImapClient.h"
#include "storage/imap/TImapCommand.h"

#include <QThread>

#include <algorithm>
#include <limits>

namespace {

// Prefix notation (RFC 3501 section 6.4.4): OR takes two keys; a balanced tree keeps the
// server's parse depth at log2 of the count.
void AddAnyOf(TImapCommand& command, const QByteArrayList& boundaries, qsizetype from, qsizetype to) {
    if (to - from == 1) {
        command.atom("HEADER").atom("Content-Type").string(boundaries[from]);
        return;
    }
    const qsizetype middle = from + (to - from) / 2;
    command.atom("OR");
    AddAnyOf(command, boundaries, from, middle);
    AddAnyOf(command, boundaries, middle, to);
}

} // namespace

TDeliveryFinder::TDeliveryFinder(TImapClient& imap, QByteArrayList boundaries) : FImap(imap) {
    for (const QByteArray& boundary : boundaries)
        Add(boundary, {});
}

qsizetype TDeliveryFinder::Add(const QByteArray& boundary, TMark mark) {
    const qsizetype index = FBoundaries.size();
    FBoundaries << boundary;
    // A mark of another UIDVALIDITY says nothing about the UIDs now.
    FSearchedBelow << (mark.UidValidity != 0 && mark.UidValidity == FUidValidity ? mark.UidNext : 0);
    FMissing.insert(boundary, index);
    return index;
}

QList<qsizetype> TDeliveryFinder::Missing() const {
    QList<qsizetype> missing = FMissing.values();
    std::sort(missing.begin(), missing.end());
    return missing;
}

QByteArray TDeliveryFinder::UidSet(QList<quint32> uids) {
    std::sort(uids.begin(), uids.end());
    QByteArray set;
    for (qsizetype i = 0; i < uids.size();) {
        qsizetype last = i;
        while (last + 1 < uids.size() && uids[last + 1] <= uids[last] + 1)
            ++last;
        if (!set.isEmpty())
            set += ',';
        set += QByteArray::number(uids[i]);
        if (uids[last] != uids[i])
            set += ':' + QByteArray::number(uids[last]);
        i = last + 1;
    }
    return set;
}

// RFC 3501 section 6.4.4 with RFC 4315 UIDs: by the MIME boundary in the Content-Type field (a
// server rewrites white space in a Subject it searches, never this). A refused search finds
// nothing; a hit counts only when its structure carries the boundary.
QList<quint32> TDeliveryFinder::Search(const QList<qsizetype>& indices, bool& searched) {
    TImapCommand criteria;
    // Messages below the UIDNEXT of an earlier poll were searched then for every boundary it knew.
    QByteArrayList boundaries;
    quint32 from = std::numeric_limits<quint32>::max();
    for (const qsizetype index : indices) {
        boundaries << FBoundaries[index];
        from = std::min(from, FSearchedBelow[index]);
    }
    if (from > 0)
        criteria.atom("UID").atom(QByteArray::number(from) + ":*");
    criteria.atom("UNDELETED");
    AddAnyOf(criteria, boundaries, 0, boundaries.size());
    if (!FImap.uidSearch(criteria).ok()) {
        searched = false;
        return {};
    }
    return FImap.searchResult();
}

QList<TDeliveryFinder::TFound> TDeliveryFinder::Poll() {
    if (FMissing.isEmpty())
        return {};
    const bool selected = FImap.select(QStringLiteral("Inbox")).ok();
    const quint32 uidNext = FImap.uidNext();
    // UIDs of another UIDVALIDITY say nothing about what was searched.
    if (FUidValidity != FImap.uidValidity())
        FSearchedBelow.fill(0);
    FUidValidity = FImap.uidValidity();
    FUidNext = selected ? uidNext : 0;
    const QList<qsizetype> missing = Missing();
    QList<quint32> hits;
    bool searched = selected;
    for (qsizetype from = 0; from < missing.size(); from += BoundariesPerSearch)
        hits += Search(missing.mid(from, BoundariesPerSearch), searched);
    // Only a poll whose every search was answered moves the limit.
    if (searched && uidNext > 0) {
        for (const qsizetype index : missing)
            FSearchedBelow[index] = uidNext;
    }
    if (hits.isEmpty())
        return {};
    QList<TFound> found;
    for (const TImapFetchedMessage& message : FImap.uidFetch(UidSet(hits), "(BODYSTRUCTURE)").fetched()) {
        const ImapValue* structure = message.item("BODYSTRUCTURE");
        if (!structure || !message.uid())
            continue;
        const QList<TMessagePart> parts = PartsFromBodyStructure(*structure);
        if (parts.isEmpty())
            continue;
        // The first message with a boundary counts, as the server lists them (by UID).
        const auto it = FMissing.constFind(TMessagePart::Find(parts.first().params, "boundary"));
        if (it == FMissing.constEnd())
            continue;
        found.append({it.value(), *message.uid()});
        FMissing.erase(it);
    }
    std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) { return a.Index < b.Index; });
    return found;
}

void TDeliveryFinder::Wait(int msecs) {
    if (FImap.hasCapability("IDLE") && FImap.state() == TImapClient::State::Selected)
        FImap.idle(msecs);
    else
        QThread::msleep(static_cast<unsigned long>(std::max(0, msecs)));
}
