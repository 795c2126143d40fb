#pragma once

#include "storage/TFolder.h"
#include "storage/TUploadDelivery.h"

#include <memory>

class TInboxFiling;
class TSmtpClient;
class TStorageSession;

// Uploads by mail: each message is sent to the account itself over one SMTP connection (RFC 5321
// section 3.3: one TLS handshake and one login for the whole list), encrypted and encoded while it
// is sent; the delivered messages are found in Inbox and moved into the folder, for several files
// on the IMAP connection while the later ones are still being sent. The connection ends with QUIT
// on every path.
class TSmtpDelivery : public TUploadDelivery {
public:
    TSmtpDelivery(TStorageSession& session, TFolder folder);
    ~TSmtpDelivery() override;

    TMessageLimit Open(qsizetype fileCount) override;
    bool ServerNamedLimit() const override { return FAdvertised > 0; }
    qsizetype MostMessagesPerCommand() const override { return 1; }
    qint64 MostBytesPerCommand() const override { return 0; }
    void Deliver(const QList<TOutgoingMessage>& messages, TUploadMeter& meter,
                 QList<TDeliveredMessage>& delivered) override;
    bool RefusedAsTooLarge(const std::exception& error) const override;
    QString Finish(QList<TDeliveredMessage>& delivered, TUploadMeter& meter) override;
    void Stop() noexcept override;
    TDeliveryWords Words() const override;

private:
    TStorageSession& FSession;
    TFolder FFolder;
    std::unique_ptr<TInboxFiling> FFiling;
    std::unique_ptr<TSmtpClient> FSmtp;
    qint64 FAdvertised = 0; // the server's SIZE; 0 when it named none
};
