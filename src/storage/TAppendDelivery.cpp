/*
 * Stores messages in a folder with IMAP APPEND. Deliver first lists every message with its size
 * and a writer; the client then calls the writers as it sends, and its running byte count goes to
 * the meter, both relying on the shared index of the message being written. A refusal becomes an
 * EStorageError with a reason, which RefusedAsTooLarge reads back from the exception.
 */
#include "storage/TAppendDelivery.h"

#include "base/EStowboxError.h"
#include "storage/EStorageError.h"
#include "storage/FolderRefusal.h"
#include "storage/TStorageSession.h"
#include "storage/TUploadMeter.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// RFC 7889 section 4 and Dovecot's [LIMIT]; a server without either code may still say so in words.
bool SaysTooLarge(const TImapResponse& reply) {
    // A response code decides alone: a coded refusal whose text happens to mention size is not
    // judged by its words.
    if (!reply.code.isEmpty())
        return ReasonOf(reply) == TRefusalReason::rrTooLarge;
    static const QRegularExpression words(QStringLiteral("too (large|big|long)|\\bsize\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return words.match(QString::fromUtf8(reply.text)).hasMatch();
}

// Names a file once for a run of its messages: File values 0, 0, 1 give two names.
QString Quoted(const QList<TOutgoingMessage>& messages) {
    QStringList names;
    int last = -1;
    for (const TOutgoingMessage& message : messages) {
        if (message.File != last)
            names << QStringLiteral("\"%1\"").arg(message.Name);
        last = message.File;
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

// Uploads by APPEND never meet the SMTP server's limit, only the IMAP server's.
TMessageLimit TAppendDelivery::Open(qsizetype) {
    TConnectionScope scope(FSession);
    return TMessageLimit::Effective(FSession.Options().MaxMessageSize, 0, FSession.Imap().appendLimit());
}

bool TAppendDelivery::ServerNamedLimit() const {
    const std::optional<qint64> limit = FSession.Imap().appendLimit();
    // A limit announced as 0 counts as none named.
    return limit && *limit > 0;
}

qsizetype TAppendDelivery::MostMessagesPerCommand() const {
    return FSession.Imap().hasCapability("MULTIAPPEND") ? MostMessagesPerAppend : 1;
}

void TAppendDelivery::Deliver(const QList<TOutgoingMessage>& messages, TUploadMeter& meter,
                              QList<TDeliveredMessage>& delivered) {
    qsizetype current = -1;
    QList<qint64> starts; // where each message begins among the command's literal bytes
    QList<TImapAppendMessage> appended;
    qint64 start = 0;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // Sizes 100, 250 and 50 give starts 0, 100 and 350; a running total of 370 then means 20
        // bytes of the third message.
        starts << start;
        start += messages[i].Size;
        // APPEND announces the size ahead of the bytes, so the composer must write exactly that
        // many. The index is captured by value because the writer runs after the loop has moved
        // on.
        appended.append({{}, messages[i].Size, [&, i](QIODevice& sink) {
                             current = i;
                             const TOutgoingMessage& message = messages[i];
                             const TStoredMessageComposer composer = message.Compose();
                             meter.Start(message, composer);
                             message.Messages->Write(composer, message.Index, sink);
                         }});
    }
    // A cancel thrown from the meter drops the connection mid-command, so the server stores none
    // of the command's messages.
    const TImapResult result =
        FSession.Imap().appendMessages(FSession.WireName(FFolder), appended, [&](qint64 total) {
            // Until a writer has set current there is no start to subtract, so nothing is
            // reported.
            if (current >= 0)
                meter.Sent(total - starts[current]);
        });
    if (!result.ok()) {
        const TRefusalReason reason =
            SaysTooLarge(result.tagged) ? TRefusalReason::rrTooLarge : ReasonOf(result.tagged);
        const QString text = QString::fromUtf8(result.text());
        throw EStorageError(
            QCoreApplication::translate("Stowbox", "The IMAP server refused to store %1 in \"%2\": %3")
                .arg(Quoted(messages), FFolder.Path(), text),
            TErrorKind::ekRefused, text, reason);
    }
    // Reached only when the command was accepted, so a refused one adds nothing to delivered.
    for (const TOutgoingMessage& message : messages)
        delivered.append({message.File, message.EndsFile(), message.Name, {}, true});
}

bool TAppendDelivery::RefusedAsTooLarge(const std::exception& error) const {
    // The pointer cast gives null for an unrelated exception, which then counts as not too large
    // instead of throwing.
    const auto* refusal = dynamic_cast<const EStowboxError*>(&error);
    return refusal && refusal->Reason() == TRefusalReason::rrTooLarge;
}

TDeliveryWords TAppendDelivery::Words() const {
    return {
        QCoreApplication::translate("Stowbox", "The upload of \"%1\" was cancelled before it was stored."),
        QCoreApplication::translate("Stowbox", "The upload was cancelled; no file was stored."),
        QCoreApplication::translate("Stowbox",
                                    "Only some of its chunks were stored; delete the incomplete file "
                                    "and upload it again."),
        QCoreApplication::translate("Stowbox",
                                    "%1: only some of its chunks were stored; delete the incomplete "
                                    "file and upload it again"),
        QCoreApplication::translate("Stowbox", "%1: not stored")};
}
