#pragma once

#include "storage/TFileInfo.h"
#include "storage/TFolder.h"

#include <QList>

class TStorageSession;

// Moving stored files between folders, and filing uploads that wait in Inbox: UID MOVE where
// offered, else UID COPY and exactly those UIDs flagged deleted and expunged.
class TMoveOperation {
public:
    explicit TMoveOperation(TStorageSession& session) : FSession(session) {}

    // By the listed UIDs: safe against other clients' expunges.
    void Move(const TFileInfos& files, const TFolder& source, const TFolder& destination);
    // By sequence numbers, as the messages carry them now.
    void Move(const QList<int>& numbers, const TFolder& source, const TFolder& destination);
    // Files entries listed in Inbox into a folder, created when missing.
    void Recover(const TFileInfos& files, const TFolder& folder);

private:
    TStorageSession& FSession;
};
