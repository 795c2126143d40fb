#include "storage/TSmtpDelivery.h"

#include "storage/TInboxFiling.h"
#include "storage/TStorageSession.h"
#include "storage/TUploadMeter.h"
#include "storage/smtp/ESmtpError.h"
#include "storage/smtp/TSmtpClient.h"
#include "storage/smtp/TSmtpDataWriter.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// RFC 3463: 552 also says a mailbox is full (5.2.2), which smaller messages do not mend. Without an
// enhanced code, or with 5.2.3 or 5.3.4, it is the message's size.
bool SaysTooLarge(const QByteArray& reply) {
    static const QRegularExpression enhanced(QStringLiteral("^\\d{3}[ -]([245]\\.\\d{1,3}\\.\\d{1,3})\\b"));
    const QRegularExpressionMatch match = enhanced.match(QString::fromUtf8(reply));
    return !match.hasMatch() || match.captured(1) == u"5.2.3" || match.captured(1) == u"5.3.4";
}

} // namespace

TSmtpDelivery::TSmtpDelivery(TStorageSession& session, TFolder folder)
    : FSession(session), FFolder(std::move(folder)),
      FFiling(std::make_unique<TInboxFiling>(session, FFolder)) {}

TSmtpDelivery::~TSmtpDelivery() {
    FFiling->Stop();
    if (FSmtp)
        FSmtp->quit();
}

TMessageLimit TSmtpDelivery::Open(qsizetype fileCount) {
    // A single file's messages stay in Inbox when it fails, so only several files are filed early.
    if (fileCount > 1)
        FFiling->AllowEarly();
    FSmtp = FSession.OpenSmtp();
    FAdvertised = TMessageLimit::SmtpSize(FSmtp->extensions());
    return TMessageLimit::Effective(FSession.Options().MaxMessageSize, FAdvertised);
}

void TSmtpDelivery::Deliver(const QList<TOutgoingMessage>& messages, TUploadMeter& meter,
                            QList<TDeliveredMessage>& delivered) {
    // Runs after each piece went out; a cancel thrown here drops the connection before the final ".".
    FSmtp->setProgressHook([&meter](qint64 sent) { meter.Sent(sent); });
    const QString& user = FSession.Account().ImapUser;
    for (const TOutgoingMessage& message : messages) {
        const TStoredMessageComposer composer = message.Compose();
        meter.Start(message, composer);
        // Where Inbox stood before the message went: a poll meanwhile may pass over its UID.
        const TDeliveryFinder::TMark mark = FFiling->Mark();
        FSmtp->sendMessage(
            user, [&](TSmtpDataWriter& writer) { message.Messages->Write(composer, message.Index, writer); });
        // Only a message the server took is looked for in Inbox.
        delivered.append({message.File, message.EndsFile(), composer.containerName().chopped(4),
                          composer.boundary(), false});
        FFiling->Delivered(delivered.last(), message.Size, mark);
    }
}

// RFC 5321 section 4.5.3.1.10: a server that named no limit refuses one with 552.
bool TSmtpDelivery::RefusedAsTooLarge(const std::exception& error) const {
    const auto* refusal = dynamic_cast<const ESmtpError*>(&error);
    return refusal && refusal->replyCode() == 552 && SaysTooLarge(refusal->reply()) && FSmtp &&
           FSmtp->state() == TSmtpClient::State::Ready;
}

QString TSmtpDelivery::Finish(QList<TDeliveredMessage>& delivered, TUploadMeter& meter) {
    return FFiling->File(delivered, meter);
}

void TSmtpDelivery::Stop() noexcept {
    FFiling->Stop();
}

TDeliveryWords TSmtpDelivery::Words() const {
    return {
        QCoreApplication::translate("Stowbox", "The upload of \"%1\" was cancelled before it was delivered."),
        QCoreApplication::translate("Stowbox", "The upload was cancelled; no file was delivered."),
        QCoreApplication::translate("Stowbox",
                                    "Only some of its chunks were sent; delete the incomplete file and "
                                    "upload it again."),
        QCoreApplication::translate("Stowbox",
                                    "%1: only some of its chunks were sent; delete the incomplete file "
                                    "and upload it again"),
        QCoreApplication::translate("Stowbox", "%1: not sent")};
}
