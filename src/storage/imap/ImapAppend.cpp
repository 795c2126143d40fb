/*
 * Reads two things a server says about appending: the UIDs in an APPENDUID code and the size limit
 * among its capabilities. Both functions report unusable input through an empty result and do not
 * throw for it.
 */
#include "storage/imap/ImapAppend.h"

QList<quint32> AppendedUids(const TImapResult& result) {
    QList<quint32> uids;
    const TImapResponse& reply = result.tagged;
    if (reply.code != "APPENDUID" || reply.codeArgs.size() < 2 || !reply.codeArgs[1].isText())
        return uids;
    // uid-set: "5", "5:7" or "5,8:9"; a range may be written high to low.
    for (const QByteArray& piece : reply.codeArgs[1].text.split(',')) {
        const qsizetype colon = piece.indexOf(':');
        bool okFirst = false;
        bool okLast = false;
        const quint32 first = piece.left(colon < 0 ? piece.size() : colon).toUInt(&okFirst);
        const quint32 last = colon < 0 ? first : piece.mid(colon + 1).toUInt(&okLast);
        // Zero is no UID, and one bad piece voids the whole list: "5,x" gives nothing, not 5.
        if (!okFirst || (colon >= 0 && !okLast) || first == 0 || last == 0)
            return {};
        const quint32 low = qMin(first, last);
        const quint32 high = qMax(first, last);
        // One command appends few messages; this keeps a hostile set small.
        if (high - low >= 100000 || uids.size() >= 100000)
            return {};
        // The exit sits inside the loop because a condition uid <= high would hold forever for
        // high = 4294967295, where ++uid wraps to 0.
        for (quint32 uid = low;; ++uid) {
            uids << uid;
            if (uid == high)
                break;
        }
    }
    return uids;
}

std::optional<qint64> AppendLimit(const QByteArrayList& capabilities) {
    static constexpr QByteArrayView Prefix = "APPENDLIMIT=";
    for (const QByteArray& capability : capabilities) {
        if (!capability.startsWith(Prefix))
            continue;
        bool ok = false;
        const qint64 limit = capability.mid(Prefix.size()).toLongLong(&ok);
        if (ok && limit >= 0)
            return limit;
    }
    return std::nullopt;
}
