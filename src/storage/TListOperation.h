#pragma once

#include "storage/TFileInfo.h"
#include "storage/TFolder.h"

class TStorageSession;

// Listing a folder's stored files: one search, then headers and structures in a few FETCHes.
class TListOperation {
public:
    explicit TListOperation(TStorageSession& session) : FSession(session) {}

    // The stored files of a folder (or Inbox), in search order and, within a message, in part
    // order; a complete chunk set is one entry. A placeholder lists nothing.
    TFileInfos List(const TFolder& folder);

private:
    TStorageSession& FSession;
};
