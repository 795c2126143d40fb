#pragma once

#include "storage/TFolder.h"
#include "storage/TUploadDelivery.h"

class TStorageSession;
class TUploadMeter;

// Files an upload's delivered messages from Inbox into the folder: each poll finds all that
// arrived and moves them together; a file whose message does not arrive within the delivery
// time-out, counted from the last arrival, stays in Inbox. Files are moved and reported in list
// order, so the folder lists them in that order too.
class TInboxFiling {
public:
    TInboxFiling(TStorageSession& session, TFolder folder) : FSession(session), FFolder(std::move(folder)) {}

    // Marks each message moved as stored; returns what went wrong, or nothing when every one was.
    QString File(QList<TDeliveredMessage>& delivered, TUploadMeter& meter);

private:
    TStorageSession& FSession;
    TFolder FFolder;
};
