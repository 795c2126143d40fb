#pragma once

#include "storage/TFolder.h"
#include "storage/TListingCache.h"
#include "storage/imap/TImapResponse.h"

#include <QHash>
#include <QList>

#include <optional>
#include <utility>
#include <vector>

class TStorageSession;

// Brings a cached listing of a folder up to date on the server's word: with QRESYNC, what the
// SELECT reports as vanished and changed (RFC 7162 section 3.2.5); with CONDSTORE only, the
// messages changed since the cached HIGHESTMODSEQ, and a UID SEARCH when the message count says
// some went away; with neither, one UID SEARCH UNDELETED. Messages not in the cache that are now
// listable are found by the cold listing's own search, limited to their UIDs, and fetched.
class TListingSync {
public:
    TListingSync(TStorageSession& session, const TFolder& folder, const TListingSnapshot* known);

    // ENABLE QRESYNC where it is used, then SELECT with what the known listing allows (see
    // TMailboxCommands::Open); false for a placeholder.
    bool Open();
    // The mailbox state that SELECT gave; no messages.
    const TListingSnapshot& Selected() const { return FSelected; }
    // The known listing's messages as the folder holds them now, in UID order, and whether they
    // differ from the known ones; nothing when anything leaves a doubt (the UIDVALIDITY changed,
    // a count or a mod-sequence does not add up, a reply lacks what was asked for): the caller
    // then lists cold on the open selection.
    std::optional<std::pair<TListedMessages, bool>> Update();

private:
    enum class TMode { smPlain, smCondstore, smQresync };

    void Take(const TImapResponse& response);
    // The position of uid among the known messages, or -1.
    qsizetype IndexOf(quint32 uid) const;
    bool ApplyChanged(std::vector<bool>& gone, QList<quint32>& candidates) const;
    bool DropUnlisted(std::vector<bool>& gone, QList<quint32>* candidates);
    std::optional<TListedMessages> FetchListable(QList<quint32> candidates);

    TStorageSession& FSession;
    TFolder FFolder;
    const TListingSnapshot* FKnown;
    TMode FMode = TMode::smPlain;
    bool FResynced = false; // the SELECT carried QRESYNC parameters
    bool FDoubt = false;
    TListingSnapshot FSelected;
    QList<std::pair<quint32, quint32>> FVanished;
    QHash<quint32, bool> FChanged; // UID: flagged \Deleted
};
