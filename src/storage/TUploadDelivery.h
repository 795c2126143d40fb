#pragma once

#include "storage/TFileMessages.h"
#include "storage/TMessageLimit.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>

class TUploadMeter;

// One message of an upload: message Index of a file's messages.
struct TOutgoingMessage {
    TFileMessages* Messages = nullptr;
    int Index = 1;
    int File = 0; // the file's place in the run's list
    QString Name; // the file's stored name
    qint64 Size = 0;

    bool EndsFile() const { return Index == Messages->Count(); }
    // The message as it will be written; throws when it came out at another size than planned.
    TStoredMessageComposer Compose() const;
};

// Where a message handed to the server stands: delivered (to Inbox) or stored in its folder.
struct TDeliveredMessage {
    int File = 0;
    bool EndsFile = true;
    QString Name;
    QByteArray Boundary; // unique to the message; how it is found where it was delivered
    bool Stored = false;
};

// The upload's messages in the words of a delivery: "sent" and "delivered" for mail, "stored" for
// both where the message goes straight into the folder. Whole sentences, as a translation needs them.
struct TDeliveryWords {
    QString CancelledBefore;  // "The upload of \"%1\" was cancelled before it was delivered."
    QString NothingDelivered; // "The upload was cancelled; no file was delivered."
    QString SomeChunks;       // "Only some of its chunks were sent; ..." after a single file's problem
    QString SomeChunksOfFile; // "%1: only some of its chunks were sent; ..."
    QString NotSent;          // "%1: not sent"
};

// One way an upload's messages reach the folder; TUploadRun plans the messages and drives it.
class TUploadDelivery {
public:
    virtual ~TUploadDelivery() = default;

    // Connects where needed, for an upload of fileCount files; the largest message the delivery
    // takes.
    virtual TMessageLimit Open(qsizetype fileCount) = 0;
    // Whether the server named its limit itself (only then is a refusal as too large final).
    virtual bool ServerNamedLimit() const = 0;
    // How many messages may go in one command (several files at once), and how many bytes.
    virtual qsizetype MostMessagesPerCommand() const = 0;
    virtual qint64 MostBytesPerCommand() const = 0;
    // Hands the messages to the server in one command, telling the meter as each one starts
    // and goes; appends what the server took to delivered. Throws what the server said.
    virtual void Deliver(const QList<TOutgoingMessage>& messages, TUploadMeter& meter,
                         QList<TDeliveredMessage>& delivered) = 0;
    // Whether error is the server refusing a message as too large.
    virtual bool RefusedAsTooLarge(const std::exception& error) const = 0;
    // Takes the delivered messages the rest of the way into the folder, marking those that got
    // there; what went wrong, or nothing.
    virtual QString Finish(QList<TDeliveredMessage>& delivered, TUploadMeter& meter) = 0;
    // Ends whatever the delivery still runs beside the caller, on every path out of the upload,
    // before the connection closes.
    virtual void Stop() noexcept {}
    virtual TDeliveryWords Words() const = 0;
};
