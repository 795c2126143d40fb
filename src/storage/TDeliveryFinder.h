#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>

class TImapClient;

// Finds the messages one upload sent among those delivered to Inbox, all of them at once: each
// poll selects Inbox, searches the messages that came since the last poll for every boundary still
// missing in one command (a few for large batches, to keep command lines short) and confirms each
// hit in its BODYSTRUCTURE.
class TDeliveryFinder {
public:
    // Boundaries a server keeps in one search command: about 60 bytes each, so a command stays
    // within the 8 KiB that servers are asked to accept (RFC 7162 section 4).
    static constexpr qsizetype BoundariesPerSearch = 128;

    struct TFound {
        qsizetype Index; // into the boundaries given
        quint32 Uid;     // in Inbox
    };

    // Where Inbox stood at the last poll's SELECT: a message sent after that gets this UID or a
    // higher one under this UIDVALIDITY.
    struct TMark {
        quint32 UidValidity = 0;
        quint32 UidNext = 0;
    };

    // One entry per message, in the caller's order; each boundary is unique to its message.
    TDeliveryFinder(TImapClient& imap, QByteArrayList boundaries = {});

    // One more message, after those given; mark is Mark() as it was before the message was sent,
    // so a poll that ran meanwhile without its boundary cannot have passed over it. Its index.
    qsizetype Add(const QByteArray& boundary, TMark mark);
    TMark Mark() const { return {FUidValidity, FUidNext}; }

    // Looks once; returns the messages found since the last poll, in the caller's order.
    QList<TFound> Poll();
    // Waits up to msecs for mail: in IDLE where the server offers it (RFC 2177), which ends as
    // soon as something arrives, else by sleeping.
    void Wait(int msecs);
    bool AllFound() const { return FMissing.isEmpty(); }
    // Indices of the messages not found yet, in order.
    QList<qsizetype> Missing() const;

    // "3,5:9,12": a sorted UID list as an IMAP sequence set (RFC 3501 section 9).
    static QByteArray UidSet(QList<quint32> uids);

private:
    QList<quint32> Search(const QList<qsizetype>& indices, bool& searched);

    TImapClient& FImap;
    QByteArrayList FBoundaries;
    QList<quint32> FSearchedBelow;         // per message: UIDs below were searched for it already
    QHash<QByteArray, qsizetype> FMissing; // boundary -> index
    quint32 FUidValidity = 0;
    quint32 FUidNext = 0; // of the last poll's SELECT
};
