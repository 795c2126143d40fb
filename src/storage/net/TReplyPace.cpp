/*
 * Holds a server to a minimum average answer rate across the reads of one exchange. start() sets
 * clock and byte count back, and read() then works out from the bytes counted so far when the
 * average would fall too low, waits no longer than that, and adds what arrived. With the clock
 * stopped, read() goes straight to the connection.
 */
#include "storage/net/TReplyPace.h"

#include "storage/net/EConnectionError.h"
#include "storage/net/TConnection.h"

#include <QCoreApplication>

#include <climits>

void TReplyPace::start(int graceSeconds) {
    m_clock.start();
    m_counted = 0;
    m_graceMs = qint64(qMax(0, graceSeconds)) * 1000;
}

QByteArray TReplyPace::read(TConnection& connection, qint64 maxBytes) {
    if (m_clock.isValid()) {
        // The moment the bytes counted so far stop covering the rate.
        const qint64 failsAtMs = qMax(m_graceMs, qMax<qint64>(0, m_counted) * 1000 / MinimumBytesPerSecond);
        // With a grace of 120 s, 204800 counted bytes last until 204800 * 1000 / 1024 = 200000 ms;
        // 10240 bytes would last 10000 ms, so there the grace of 120000 ms decides.
        const qint64 elapsedMs = m_clock.elapsed();
        if (elapsedMs >= failsAtMs)
            tooSlow(connection, elapsedMs);
        // Before the first byte, silence is the connection's read time-out to report.
        if (m_counted > 0 && !connection.waitForReadable(int(qMin<qint64>(failsAtMs - elapsedMs, INT_MAX))))
            tooSlow(connection, m_clock.elapsed());
    }
    QByteArray bytes = connection.read(maxBytes);
    m_counted += bytes.size();
    return bytes;
}

void TReplyPace::tooSlow(const TConnection& connection, qint64 elapsedMs) const {
    throw EConnectionError(
        QCoreApplication::translate(
            "Stowbox", "The server %1 sent only %2 bytes of answer in %3 seconds; after the first %4 "
                       "seconds an answer must arrive at %5 bytes per second or more on average (replies "
                       "that were not asked for do not count), so the exchange was given up.")
            .arg(connection.peerName())
            .arg(qMax<qint64>(0, m_counted))
            .arg(elapsedMs / 1000)
            .arg(m_graceMs / 1000)
            .arg(MinimumBytesPerSecond),
        TErrorKind::ekConnection, connection.peerName());
}
