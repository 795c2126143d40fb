#pragma once

#include "storage/TDeliveryFinder.h"
#include "storage/TFolder.h"
#include "storage/TUploadDelivery.h"

#include <QThread>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class TStorageSession;
class TUploadMeter;

// Files an upload's delivered messages from Inbox into the folder: each poll finds all that
// arrived and moves them together; a file whose message does not arrive within the delivery
// time-out, counted from the last arrival after the last message was sent, stays in Inbox. Files
// are moved and reported in list order, so the folder lists them in that order too.
//
// With early filing, the filing runs on a thread of its own while the messages are still being
// sent: the IMAP connection belongs to that thread until File() or Stop() ends it. Progress is
// reported on the caller's thread only, once File() is called.
class TInboxFiling {
public:
    // While sending goes on, delivered messages waiting to be filed start a poll once they are
    // this many or this large; a poll that missed some tries again after a pause.
    static constexpr qsizetype MessagesPerEarlyPoll = 32;
    static constexpr qint64 BytesPerEarlyPoll = 4 * 1024 * 1024;

    TInboxFiling(TStorageSession& session, TFolder folder);
    ~TInboxFiling();
    TInboxFiling(const TInboxFiling&) = delete;
    TInboxFiling& operator=(const TInboxFiling&) = delete;

    // Files while the later messages are still being sent (for an upload of several files: a
    // single file's messages stay where they are when it fails).
    void AllowEarly() { FEarly = true; }
    // Where Inbox stood at the last poll; taken before a message is sent.
    TDeliveryFinder::TMark Mark();
    // The server took message, of bytes, taken with Mark() before it was sent.
    void Delivered(const TDeliveredMessage& message, qint64 bytes, TDeliveryFinder::TMark mark);
    // No more messages follow: files the rest, marks each message moved as stored (delivered
    // holds the messages given to Delivered, in that order); returns what went wrong, or nothing
    // when every one was.
    QString File(QList<TDeliveredMessage>& delivered, TUploadMeter& meter);
    // Ends early filing without waiting for more messages and gives the connection back; what was
    // not moved stays in Inbox. Safe to call more than once.
    void Stop() noexcept;

private:
    struct TEntry {
        QByteArray Boundary;
        TDeliveryFinder::TMark Mark;
    };
    // Finds and moves until every message is filed or, once the last was sent, the time-out;
    // report, when given (on the caller's thread), tells what was answered as it is.
    void Run(const std::function<void()>& report);
    // The thread's body: runs, keeps what failed, and gives the connection back.
    void RunEarly(QThread* caller) noexcept;
    void StartEarly();
    // Reports the files whose move was answered since the last call, on the caller's thread.
    void ReportAnswered(const QList<TDeliveredMessage>& delivered, TUploadMeter& meter);

    TStorageSession& FSession;
    TFolder FFolder;
    bool FEarly = false;
    std::unique_ptr<QThread> FThread;

    // Shared by the caller's thread and the filing thread.
    std::mutex FMutex;
    std::condition_variable FChanged;
    QList<TEntry> FEntries;
    qsizetype FWaitingCount = 0; // delivered since the last poll took them
    qint64 FWaitingBytes = 0;
    bool FClosed = false;
    bool FStopping = false;
    bool FDone = false;
    TDeliveryFinder::TMark FMark;
    QList<qsizetype> FAnswered; // indices whose move was answered, not yet reported
    QList<bool> FStored;
    QList<qsizetype> FMissing;
    std::exception_ptr FError;
};
