#pragma once

#include "storage/TFolder.h"
#include "storage/TMessageLimit.h"
#include "storage/TUploadDelivery.h"

#include <QStringList>

#include <memory>
#include <vector>

class QFile;
class TStorageSession;
class TUploadMeter;

// Every upload, whichever way its messages go: checks the files, plans each one's messages under
// the delivery's limit (one message, or a chunk set), hands them to the delivery a command at a
// time with one progress meter, retries once in smaller messages when a server that named no limit
// refuses one as too large, and when it fails says what became of each file.
class TUploadRun {
public:
    TUploadRun(TStorageSession& session, TUploadDelivery& delivery)
        : FSession(session), FDelivery(delivery) {}

    // names, when given, names each file on the server instead of its own name. A failed upload
    // of several files still files what was delivered; one of a single file leaves its delivered
    // messages where they are.
    void Run(const QStringList& paths, const TFolder& folder, const QStringList& names = {});

    // One line per path that cannot be uploaded (missing, not a readable regular file, a name the
    // Subject cannot carry); empty when all can.
    static QStringList Problems(const QStringList& paths);

private:
    struct TPlannedFile;
    struct TFailure;
    // Files from first on that go in one round: several of one message each where the delivery
    // takes several per command, a chunk set alone.
    std::vector<std::unique_ptr<TPlannedFile>> PlanRound(qsizetype first, qint64 limit);
    // The round's messages, a command at a time; throws what the delivery threw.
    void DeliverRound(const std::vector<std::unique_ptr<TPlannedFile>>& files, TUploadMeter& meter);
    void DeliverAll(TUploadMeter& meter);
    // What a failed retry in smaller messages adds to the error.
    QString RetryNote() const;

    TStorageSession& FSession;
    TUploadDelivery& FDelivery;
    QStringList FPaths;
    QStringList FNames;
    TMessageLimit FLimit;
    qint64 FLimitBytes = 0;
    qint64 FRefused = 0; // the message a server that named no limit refused as too large
    QList<TDeliveredMessage> FDelivered;
    qint64 FLargestInCommand = 0;
    bool FRetryFailed = false; // the failure came in the round sent again in smaller messages
};
