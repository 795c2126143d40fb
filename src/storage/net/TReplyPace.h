#pragma once

#include <QByteArray>
#include <QElapsedTimer>

class TConnection;

// The read time-out's minimum-rate rule for one exchange: a greeting, a login, or a command with
// its whole reply. Once graceSeconds have passed since start(), the bytes that answer it must
// have arrived at MinimumBytesPerSecond or more on average, so a server that drips a byte now and
// then cannot hold it. Bytes that answer nothing (replies the exchange did not ask for) are taken
// back with discount(): a steady flow of them does not keep an exchange alive either.
class TReplyPace {
public:
    static constexpr qint64 MinimumBytesPerSecond = 1024;

    void start(int graceSeconds);
    // No exchange: reads wait only for the connection's own read time-out.
    void stop() { m_clock.invalidate(); }
    void discount(qint64 bytes) { m_counted -= bytes; }
    // Between 1 and maxBytes bytes, waiting no longer than the rule allows; EConnectionError
    // naming the peer when the server falls below the rate.
    QByteArray read(TConnection& connection, qint64 maxBytes);

private:
    [[noreturn]] void tooSlow(const TConnection& connection, qint64 elapsedMs) const;

    QElapsedTimer m_clock;
    qint64 m_counted = 0;
    qint64 m_graceMs = 0;
};
