#pragma once

#include "base/EStowboxError.h"

#include <QByteArray>

#include <string>

// An SMTP exchange failed: the server refused a step or answered outside the protocol, or the
// client refused to send something unsafe. The message names the server and quotes its reply;
// replyCode() and reply() keep the reply itself (0 and empty when there was none).
class ESmtpError : public EStowboxError {
public:
    explicit ESmtpError(const QString& message, int replyCode = 0, QByteArray reply = {})
        : ESmtpError(message, replyCode, std::move(reply),
                     replyCode != 0 ? TErrorKind::ekRefused : TErrorKind::ekFormat) {}
    ESmtpError(const QString& message, int replyCode, QByteArray reply, TErrorKind kind)
        : EStowboxError(kind, message, {}, QString::fromUtf8(reply)), m_replyCode(replyCode),
          m_reply(std::move(reply)) {}

    int replyCode() const { return m_replyCode; }
    // The reply's lines as the server sent them, without their line ends, joined by "\n".
    const QByteArray& reply() const { return m_reply; }

private:
    int m_replyCode;
    QByteArray m_reply;
};
