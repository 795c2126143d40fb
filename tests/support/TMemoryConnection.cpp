/*
 * Serves reads from a queue of chunks and gathers writes in one buffer; once the shared open flag
 * is false, both throw.
 */
#include "TMemoryConnection.h"

#include "storage/net/EConnectionError.h"

QList<QByteArray> TMemoryConnection::split(const QByteArray& bytes, qsizetype chunkSize) {
    QList<QByteArray> chunks;
    // chunkSize must be positive, as 0 would never advance; 10 bytes by 4 give 4, 4 and 2.
    for (qsizetype i = 0; i < bytes.size(); i += chunkSize)
        chunks.append(bytes.mid(i, chunkSize));
    return chunks;
}

QByteArray TMemoryConnection::read(qint64 maxBytes) {
    ++m_readCalls;
    if (!m_open || m_chunks.isEmpty()) {
        // Stays closed from here on, even if feed adds chunks later.
        m_open = false;
        throw EConnectionError("The server memory:0 closed the connection while reading.");
    }
    QByteArray& front = m_chunks.first();
    const QByteArray out = front.left(maxBytes);
    front.remove(0, out.size());
    if (front.isEmpty())
        m_chunks.removeFirst();
    return out;
}

void TMemoryConnection::write(QByteArrayView data) {
    if (!m_open)
        throw EConnectionError("The connection to memory:0 is closed.");
    m_written.append(data);
}
