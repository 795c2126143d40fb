#pragma once

#include <QByteArrayList>
#include <QString>

#include <optional>

// The largest message an upload may send, and where that figure comes from. Bytes 0: no limit.
struct TMessageLimit {
    enum class TSource { lsNone, lsSetting, lsSmtpSize, lsAppendLimit };

    qint64 Bytes = 0;
    TSource Source = TSource::lsNone;

    // A server counts the trace fields it adds on delivery (Received, Return-Path...) against its own
    // SIZE; Postfix refuses a message some hundred bytes below it. What we compose stays this far
    // under an advertised SIZE. APPEND stores the bytes as sent, so APPENDLIMIT needs no reserve.
    static constexpr qint64 SmtpHeadroom = 8192;

    // The smallest of the MaxMessageSize setting (0: none), the SMTP server's EHLO SIZE (0: none
    // advertised) less SmtpHeadroom, and the IMAP server's APPENDLIMIT when the upload appends.
    static TMessageLimit Effective(qint64 maxMessageSize, qint64 smtpSize,
                                   std::optional<qint64> appendLimit = std::nullopt);
    // RFC 1870 section 4: the SIZE keyword of the EHLO reply's extension lines; 0 when there is
    // none, when it carries no number, or when it says 0 (no fixed limit).
    static qint64 SmtpSize(const QByteArrayList& extensions);

    bool Limited() const { return Bytes > 0; }
    // "35874385 bytes (the SMTP server's SIZE, less room for the header fields it adds)" or "none".
    QString Describe() const;
    // The same for people: "34.2 MiB (the SMTP server's SIZE, ...)" or "No limit".
    QString DescribeReadably() const;
    // Where the figure comes from: "the MaxMessageSize setting"; empty when from nowhere.
    QString Reason() const;
};
