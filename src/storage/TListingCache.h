#pragma once

#include "storage/TFileInfo.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One message of a listing as the cache keeps it: its UID and the entries MakeFileInfos made of it
// (none for a message the search found that holds no file part), before chunk sets are grouped.
struct TListedMessage {
    quint32 Uid = 0;
    TFileInfos Entries;
};
using TListedMessages = QList<TListedMessage>; // ascending UIDs

// A folder's listing with the mailbox state it was read under (all from the SELECT that began it).
struct TListingSnapshot {
    quint32 UidValidity = 0;
    quint32 UidNext = 0;
    quint32 Exists = 0;
    quint64 HighestModSeq = 0; // 0: the server gave none (no CONDSTORE, or NOMODSEQ)
    TListedMessages Messages;
};

// The listing cache of one folder of one account: one file in a private directory, written whole
// and atomically. The file holds the user's own file names, so it is readable by its owner only,
// and one that is damaged, truncated, of another version or of another account or folder is
// removed and never trusted: the listing then goes to the server in full.
class TListingCache {
public:
    static constexpr char Magic[] = "SBLISTC\n";
    static constexpr quint32 Version = 1;
    // Bounds checked before anything is read or kept; the README states the layout and these.
    static constexpr qint64 MostFileBytes = 256 * 1024 * 1024;
    static constexpr quint32 MostMessages = 4000000;
    static constexpr quint32 MostTextBytes = 8 * 1024 * 1024; // one key, header field, name or section
    static constexpr qint64 DigestBytes = 32;                 // SHA-256 of all that precedes it

    // key names the account and folder ("user@host:port/mailbox"); mailbox is what the listed
    // entries name as their Mailbox and Location.
    TListingCache(const QString& directory, const QString& key, const QString& mailbox);

    QString FilePath() const { return FPath; }
    // The snapshot, or nothing when there is no file or it cannot be trusted (the file is then
    // removed).
    std::optional<TListingSnapshot> Read() const;
    // Replaces the file; false when it could not be written (the listing stays right without it).
    bool Write(const TListingSnapshot& snapshot) const;
    void Discard() const;

    QByteArray Encode(const TListingSnapshot& snapshot) const;
    std::optional<TListingSnapshot> Decode(const QByteArray& bytes) const;

private:
    QString FDirectory;
    QString FPath;
    QString FKey;
    QString FMailbox;
};
