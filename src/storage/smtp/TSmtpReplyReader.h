#pragma once

#include "storage/net/TReplyPace.h"
#include "storage/smtp/TSmtpReply.h"

#include <functional>

class TConnection;

// Reads server replies from a connection, one complete (possibly multi-line) reply at a time.
class TSmtpReplyReader {
public:
    // Longest reply line accepted; RFC 5321 allows 512 bytes, servers sometimes send more.
    static constexpr qsizetype MaxLineBytes = 16 * 1024;
    static constexpr qsizetype MaxLines = 1000;
    // Longest reply, all its lines together: with the rate rule, a reply ends within about a
    // minute after the read time-out's grace however slowly it comes.
    static constexpr qsizetype MaxReplyBytes = 64 * 1024;

    using LineHook = std::function<void(const QByteArray&)>;

    void setConnection(TConnection* connection);
    // Receives every reply line without its line end.
    void setLineHook(LineHook hook) { m_lineHook = std::move(hook); }

    // Starts the rate rule (TReplyPace) for the next reply: the greeting, or a command's answer.
    void startReply(int graceSeconds) { m_pace.start(graceSeconds); }
    // Blocks until one reply is complete. Throws EConnectionError when the connection fails and
    // ESmtpError when the server's bytes are not an SMTP reply.
    TSmtpReply next();
    // Whether bytes the server sent beyond the last reply are waiting.
    bool hasUnreadBytes() const { return m_pos < m_buffer.size(); }

private:
    QByteArray takeLine();

    TConnection* m_connection = nullptr;
    LineHook m_lineHook;
    TReplyPace m_pace;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
};
