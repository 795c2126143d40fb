#include "storage/TInboxFiling.h"

#include "storage/EStorageError.h"
#include "storage/TMailboxCommands.h"
#include "storage/TStorageSession.h"
#include "storage/TUploadMeter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>

namespace {

constexpr int FirstPollPauseMs = 250;
constexpr int LongestPollPauseMs = 2000;

} // namespace

TInboxFiling::TInboxFiling(TStorageSession& session, TFolder folder)
    : FSession(session), FFolder(std::move(folder)) {}

TInboxFiling::~TInboxFiling() {
    Stop();
}

TDeliveryFinder::TMark TInboxFiling::Mark() {
    const std::lock_guard lock(FMutex);
    return FMark;
}

void TInboxFiling::Delivered(const TDeliveredMessage& message, qint64 bytes, TDeliveryFinder::TMark mark) {
    bool start = false;
    {
        const std::lock_guard lock(FMutex);
        FEntries.append({message.Boundary, mark});
        ++FWaitingCount;
        FWaitingBytes += bytes;
        start = FEarly && !FThread &&
                (FWaitingCount >= MessagesPerEarlyPoll || FWaitingBytes >= BytesPerEarlyPoll);
    }
    if (start)
        StartEarly();
    else
        FChanged.notify_all();
}

void TInboxFiling::StartEarly() {
    QThread* caller = QThread::currentThread();
    FThread.reset(QThread::create([this, caller] { RunEarly(caller); }));
    FSession.Imap().moveToThread(FThread.get());
    FThread->start();
}

void TInboxFiling::RunEarly(QThread* caller) noexcept {
    try {
        Run({});
    } catch (...) {
        const std::lock_guard lock(FMutex);
        FError = std::current_exception();
    }
    FSession.Imap().moveToThread(caller);
    {
        const std::lock_guard lock(FMutex);
        FDone = true;
    }
    FChanged.notify_all();
}

void TInboxFiling::Stop() noexcept {
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FChanged.notify_all();
    if (FThread) {
        FThread->wait();
        FThread.reset();
    }
}

void TInboxFiling::Run(const std::function<void()>& report) {
    TDeliveryFinder finder(FSession.Imap());
    TMailboxCommands mailboxes(FSession);
    // Until a message is answered for, it waits in Inbox; reported counts the answered prefix.
    QList<bool> answered;
    QList<quint32> uidOf; // in Inbox; 0 while not found
    qsizetype reported = 0;
    qsizetype nextToMove = 0;
    // Takes the messages delivered since the last call, under the lock; true once the last was sent.
    const auto take = [&] {
        for (qsizetype i = answered.size(); i < FEntries.size(); ++i) {
            finder.Add(FEntries[i].Boundary, FEntries[i].Mark);
            answered << false;
            uidOf << 0;
            FStored << false;
        }
        FWaitingCount = 0;
        FWaitingBytes = 0;
        return FClosed;
    };
    // Once nothing more will arrive (last), those still missing are skipped.
    const auto reportAnswered = [&](bool last) {
        QList<qsizetype> now;
        for (; reported < answered.size(); ++reported) {
            if (!answered[reported]) {
                if (last)
                    continue;
                break;
            }
            now << reported;
        }
        if (now.isEmpty())
            return;
        {
            const std::lock_guard lock(FMutex);
            FAnswered += now;
        }
        FChanged.notify_all();
        if (report)
            report();
    };
    // Beside the sending, each run is copied and the Inbox messages of a poll are flagged deleted
    // in one command, all expunged at the end: a move per run takes Inbox's lock once per run,
    // which the server's deliveries into Inbox hold most of the time.
    const bool beside = !report;
    QList<quint32> copied;  // in this poll, to be flagged
    QList<quint32> flagged; // to be expunged at the end
    const auto transfer = [&](const QList<quint32>& uids, const std::function<void()>& answer) {
        if (!beside) {
            mailboxes.MoveMessages(TDeliveryFinder::UidSet(uids), TFolder::Inbox(), FFolder, answer);
            return;
        }
        const TImapResult copy =
            FSession.Imap().uidCopy(TDeliveryFinder::UidSet(uids), FSession.WireName(FFolder));
        answer();
        if (!copy.ok())
            throw EStorageError::Refused(QString(), copy.text());
        copied += uids;
    };
    // Flagged, a copied message is neither listed nor filed again, even when the expunge never comes.
    const auto flagCopied = [&] {
        if (copied.isEmpty())
            return;
        FSession.Imap().uidStore(TDeliveryFinder::UidSet(copied), "+FLAGS.SILENT", "(\\Deleted)");
        flagged += copied;
        copied.clear();
    };
    // A move gives the folder's copies UIDs in the order of the Inbox UIDs, so one command takes a
    // run of files whose messages arrived in list order; usually all found in a poll.
    const auto moveInOrder = [&](bool last) {
        const qsizetype count = uidOf.size();
        for (;;) {
            while (last && nextToMove < count && uidOf[nextToMove] == 0)
                ++nextToMove;
            if (nextToMove >= count || uidOf[nextToMove] == 0) {
                flagCopied();
                return;
            }
            const qsizetype first = nextToMove;
            QList<quint32> uids;
            do
                uids << uidOf[nextToMove++];
            while (nextToMove < count && uidOf[nextToMove] > uids.last());
            try {
                transfer(uids, [&] {
                    for (qsizetype i = first; i < nextToMove; ++i)
                        answered[i] = true;
                });
                const std::lock_guard lock(FMutex);
                for (qsizetype i = first; i < nextToMove; ++i)
                    FStored[i] = true;
            } catch (const EStorageError&) {
                // Refused: these stay in Inbox, the others are still filed.
            }
            reportAnswered(false);
        }
    };
    // Whether the poll found any.
    const auto poll = [&] {
        const QList<TDeliveryFinder::TFound> found = finder.Poll();
        {
            const std::lock_guard lock(FMutex);
            FMark = finder.Mark();
        }
        for (const TDeliveryFinder::TFound& hit : found)
            uidOf[hit.Index] = hit.Uid;
        if (!found.isEmpty())
            moveInOrder(false);
        return !found.isEmpty();
    };

    int pause = FirstPollPauseMs;
    // While sending goes on, a poll waits for enough delivered messages, or for a pause when the
    // last one missed some.
    for (;;) {
        {
            std::unique_lock lock(FMutex);
            const auto ready = [this] {
                return FStopping || FClosed || FWaitingCount >= MessagesPerEarlyPoll ||
                       FWaitingBytes >= BytesPerEarlyPoll;
            };
            if (finder.AllFound())
                FChanged.wait(lock, ready);
            else
                FChanged.wait_for(lock, std::chrono::milliseconds(pause), ready);
            if (FStopping)
                return;
            if (take())
                break;
        }
        pause = poll() ? FirstPollPauseMs : std::min(pause * 2, LongestPollPauseMs);
    }

    // The last message was sent: the time-out counts from now, and from each arrival.
    const int timeout = FSession.Options().DeliveryTimeout;
    QDeadlineTimer deadline(qint64(timeout) * 1000);
    pause = FirstPollPauseMs;
    while (!finder.AllFound()) {
        {
            const std::lock_guard lock(FMutex);
            if (FStopping)
                return;
        }
        if (poll()) {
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
    if (!flagged.isEmpty() && FSession.Imap().hasCapability("UIDPLUS"))
        FSession.Imap().uidExpunge(TDeliveryFinder::UidSet(flagged));
    const std::lock_guard lock(FMutex);
    FMissing = finder.Missing();
}

void TInboxFiling::ReportAnswered(const QList<TDeliveredMessage>& delivered, TUploadMeter& meter) {
    QList<qsizetype> answered;
    {
        const std::lock_guard lock(FMutex);
        answered.swap(FAnswered);
    }
    for (const qsizetype index : answered)
        meter.Filing(TTransferStep::tsAdvance, int(index), int(delivered.size()), delivered[index].Name);
}

QString TInboxFiling::File(QList<TDeliveredMessage>& delivered, TUploadMeter& meter) {
    const qsizetype count = delivered.size();
    meter.Filing(TTransferStep::tsBegin, 0, int(count));
    // Ends the filing on every path.
    struct TEnd {
        TUploadMeter& Meter;
        int Count;
        ~TEnd() { Meter.Filing(TTransferStep::tsEnd, Count, Count); }
    } end{meter, int(count)};

    {
        const std::lock_guard lock(FMutex);
        FClosed = true;
    }
    FChanged.notify_all();
    std::exception_ptr error;
    try {
        if (FThread) {
            // The filing thread goes on with the rest; what it filed is told from here.
            for (bool done = false; !done;) {
                {
                    std::unique_lock lock(FMutex);
                    FChanged.wait(lock, [this] { return FDone || !FAnswered.isEmpty(); });
                    done = FDone;
                }
                ReportAnswered(delivered, meter);
            }
            FThread->wait();
            FThread.reset();
            error = std::exchange(FError, nullptr);
        } else {
            Run([&] { ReportAnswered(delivered, meter); });
        }
    } catch (...) {
        error = std::current_exception();
    }
    QStringList left;
    QList<qsizetype> missing;
    {
        const std::lock_guard lock(FMutex);
        for (qsizetype i = 0; i < count; ++i) {
            delivered[i].Stored = FStored.value(i, false);
            if (!delivered[i].Stored)
                left << delivered[i].Name;
        }
        missing = FMissing;
    }
    if (error)
        std::rethrow_exception(error);
    const int timeout = FSession.Options().DeliveryTimeout;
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
