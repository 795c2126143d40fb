#pragma once

#include "storage/TFileInfo.h"
#include "storage/TFolder.h"

class TStorageSession;

// Deleting listed files of a folder: flagged \Deleted by UID and, where the server can remove
// exactly these (UIDPLUS), expunged.
class TDeleteOperation {
public:
    explicit TDeleteOperation(TStorageSession& session) : FSession(session) {}

    void Delete(const TFolder& folder, const TFileInfos& files);

private:
    TStorageSession& FSession;
};
