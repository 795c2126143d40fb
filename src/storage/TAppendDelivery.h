#pragma once

#include "storage/TFolder.h"
#include "storage/TUploadDelivery.h"

class TStorageSession;

// Uploads by APPEND: each file's message, or its chunk messages, the same bytes the mail delivery
// sends, written straight into the folder's mailbox (RFC 3501 section 6.3.11), several messages
// per command where MULTIAPPEND is offered (RFC 3502). Nothing passes through Inbox and no SMTP
// connection is opened.
class TAppendDelivery : public TUploadDelivery {
public:
    // Small files go several to a command; a large one goes alone, so a cancel or a refusal costs
    // at most one such command.
    static constexpr qsizetype MostMessagesPerAppend = 100;
    static constexpr qint64 MostBytesPerAppend = 16 * 1024 * 1024;

    TAppendDelivery(TStorageSession& session, TFolder folder)
        : FSession(session), FFolder(std::move(folder)) {}

    TMessageLimit Open(qsizetype fileCount) override;
    bool ServerNamedLimit() const override;
    qsizetype MostMessagesPerCommand() const override;
    qint64 MostBytesPerCommand() const override { return MostBytesPerAppend; }
    void Deliver(const QList<TOutgoingMessage>& messages, TUploadMeter& meter,
                 QList<TDeliveredMessage>& delivered) override;
    bool RefusedAsTooLarge(const std::exception& error) const override;
    QString Finish(QList<TDeliveredMessage>&, TUploadMeter&) override { return {}; }
    TDeliveryWords Words() const override;

private:
    TStorageSession& FSession;
    TFolder FFolder;
};
