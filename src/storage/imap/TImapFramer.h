#pragma once

#include "storage/net/TReplyPace.h"

#include <QByteArray>

#include <functional>

class TConnection;
class TImapBodySink;
struct TImapBodySection;

// First stage of reading replies: collects one complete response from the connection, counting
// literal bytes ({n}, and ~{n} of RFC 3516) instead of looking for line ends inside them. The result holds
// the lines and literals exactly as on the wire, ready for TImapParser. While a body sink is set, the literal
// of every BODY[...] reply item is streamed to it and framed as an empty literal ({0}).
class TImapFramer {
public:
    // Largest literal (and response) held in memory; a bigger one fails the command.
    static constexpr qint64 MaxHeldBytes = 64 * 1024 * 1024;
    static constexpr qint64 ChunkSize = 64 * 1024;

    // Bytes a response's first line must show (or end within) before its allowance is asked.
    static constexpr qsizetype HeadBytes = 128;

    using TraceHook = std::function<void(const QByteArray&)>;
    // How many bytes (lines and held literals together) the response that starts with head may
    // take; head is its first line, or the first HeadBytes of it.
    using TAllowance = std::function<qint64(QByteArrayView head)>;

    void setConnection(TConnection* connection);
    void setBodySink(TImapBodySink* sink) { m_sink = sink; }
    // Receives every line without its CRLF, held literal content, and a note for streamed ones.
    void setTraceHook(TraceHook hook) { m_trace = std::move(hook); }
    // Without one, every response may take MaxHeldBytes.
    void setAllowance(TAllowance allowance) { m_allowance = std::move(allowance); }

    // Blocks until one response is complete. Throws EConnectionError when the connection fails
    // and EImapError, before reading it whole, when a response exceeds its allowance. A literal's
    // announced size is never reserved up front: memory grows with the bytes that came.
    QByteArray next();
    // Bytes have arrived that next() has not taken yet.
    bool hasBuffered() const { return m_pos < m_buffer.size(); }
    // Starts the rate rule (TReplyPace) for a greeting or a new command and its whole reply.
    // EConnectionError when the server falls below it.
    void startCommand(int graceSeconds) { m_pace.start(graceSeconds); }
    // Takes back a response that answered nothing of the running command: it does not count
    // toward the rate.
    void discount(qint64 frameSize) { m_pace.discount(frameSize); }

private:
    qint64 allowanceOfNext();
    QByteArray takeLine(qint64 frameSize, qint64 limit);
    QByteArray takeBytes(qint64 count);
    void stream(const TImapBodySection& body);
    void fill();
    QByteArray read(qint64 maxBytes);
    void trace(const QByteArray& text) const;

    TConnection* m_connection = nullptr;
    TImapBodySink* m_sink = nullptr;
    TraceHook m_trace;
    TAllowance m_allowance;
    QByteArray m_buffer;
    qsizetype m_pos = 0;  // start of the unread bytes in m_buffer
    qsizetype m_scan = 0; // bytes after m_pos already searched for a line end
    TReplyPace m_pace;
};
