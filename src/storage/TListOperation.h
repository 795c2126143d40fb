#pragma once

#include "storage/TFileInfo.h"
#include "storage/TFolder.h"
#include "storage/TListingCache.h"

class TStorageSession;

// Listing a folder's stored files: one search, then headers and structures in a few FETCHes; a
// folder's listing is kept in the listing cache where the options name one and brought up to date
// from it (TListingSync).
class TListOperation {
public:
    explicit TListOperation(TStorageSession& session) : FSession(session) {}

    // The stored files of a folder (or Inbox), in search order and, within a message, in part
    // order; a complete chunk set is one entry. A placeholder lists nothing. Entries that came
    // through the cache carry MessageNumber 0.
    TFileInfos List(const TFolder& folder);

    // The listing entries of the messages with these sequence numbers (UIDs with byUid) in the
    // selected folder, in the order given; a message the server gave no structure for has no
    // entries. complete says whether every message came with its UID and structure.
    TListedMessages Fetch(const TFolder& folder, const QList<quint32>& numbers, bool byUid, bool& complete);

private:
    // The cold listing of the selected folder: the search, then Fetch.
    TListedMessages ListSelected(const TFolder& folder, bool& complete);
    TFileInfos ListCached(const TFolder& folder);

    TStorageSession& FSession;
};
