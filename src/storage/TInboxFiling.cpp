#include "storage/TInboxFiling.h"

#include "storage/EStorageError.h"
#include "storage/TDeliveryFinder.h"
#include "storage/TMailboxCommands.h"
#include "storage/TStorageSession.h"
#include "storage/TUploadMeter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

constexpr int FirstPollPauseMs = 250;
constexpr int LongestPollPauseMs = 2000;

} // namespace

QString TInboxFiling::File(QList<TDeliveredMessage>& delivered, TUploadMeter& meter) {
    const qsizetype count = delivered.size();
    meter.Filing(TTransferStep::tsBegin, 0, int(count));
    // Ends the filing on every path.
    struct TEnd {
        TUploadMeter& Meter;
        int Count;
        ~TEnd() { Meter.Filing(TTransferStep::tsEnd, Count, Count); }
    } end{meter, int(count)};

    QByteArrayList boundaries;
    for (const TDeliveredMessage& message : delivered)
        boundaries << message.Boundary;
    TDeliveryFinder finder(FSession.Imap(), boundaries);
    TMailboxCommands mailboxes(FSession);
    // Until a message is answered for, it waits in Inbox; reported counts the answered prefix.
    QList<bool> answered(count, false);
    QList<quint32> uidOf(count, 0); // in Inbox; 0 while not found
    qsizetype reported = 0;
    qsizetype nextToMove = 0;
    // Once nothing more will arrive (last), those still missing are skipped.
    const auto reportAnswered = [&](bool last) {
        for (; reported < count; ++reported) {
            if (!answered[reported]) {
                if (last)
                    continue;
                break;
            }
            meter.Filing(TTransferStep::tsAdvance, int(reported), int(count), delivered[reported].Name);
        }
    };
    // A move gives the folder's copies UIDs in the order of the Inbox UIDs, so one command takes a
    // run of files whose messages arrived in list order; usually all found in a poll.
    const auto moveInOrder = [&](bool last) {
        for (;;) {
            while (last && nextToMove < count && uidOf[nextToMove] == 0)
                ++nextToMove;
            if (nextToMove >= count || uidOf[nextToMove] == 0)
                return;
            const qsizetype first = nextToMove;
            QList<quint32> uids;
            do
                uids << uidOf[nextToMove++];
            while (nextToMove < count && uidOf[nextToMove] > uids.last());
            try {
                mailboxes.MoveMessages(TDeliveryFinder::UidSet(uids), TFolder::Inbox(), FFolder, [&] {
                    for (qsizetype i = first; i < nextToMove; ++i)
                        answered[i] = true;
                });
                for (qsizetype i = first; i < nextToMove; ++i)
                    delivered[i].Stored = true;
            } catch (const EStorageError&) {
                // Refused: these stay in Inbox, the others are still filed.
            }
            reportAnswered(false);
        }
    };

    const int timeout = FSession.Options().DeliveryTimeout;
    QDeadlineTimer deadline(qint64(timeout) * 1000);
    int pause = FirstPollPauseMs;
    while (!finder.AllFound()) {
        const QList<TDeliveryFinder::TFound> found = finder.Poll();
        if (!found.isEmpty()) {
            for (const TDeliveryFinder::TFound& hit : found)
                uidOf[hit.Index] = hit.Uid;
            moveInOrder(false);
            deadline.setRemainingTime(qint64(timeout) * 1000);
            pause = FirstPollPauseMs;
            continue;
        }
        if (deadline.hasExpired())
            break;
        finder.Wait(int(std::min<qint64>(pause, deadline.remainingTime())));
        pause = std::min(pause * 2, LongestPollPauseMs);
    }
    moveInOrder(true);
    reportAnswered(true);
    const QList<qsizetype> missing = finder.Missing();
    QStringList left;
    for (const TDeliveredMessage& message : delivered)
        if (!message.Stored)
            left << message.Name;
    if (!missing.isEmpty())
        return QCoreApplication::translate(
                   "Stowbox", "\"%1\" did not arrive in Inbox within %2 seconds. These files were sent "
                              "but not moved to \"%3\": %4")
            .arg(delivered[missing.first()].Name)
            .arg(timeout)
            .arg(FFolder.Path(), left.join(QStringLiteral(", ")));
    if (left.isEmpty())
        return {};
    return QCoreApplication::translate(
               "Stowbox", "These files were sent but could not be moved to \"%1\"; they are in Inbox: %2")
        .arg(FFolder.Path(), left.join(QStringLiteral(", ")));
}
