#pragma once

#include "storage/net/TConnection.h"

#include <QList>

// A connection in memory: reads hand out the queued chunks (never more than one chunk per read,
// so tests decide where the reads split), writes are recorded. Once the chunks run out, a read
// fails as if the server had closed the connection.
class TMemoryConnection : public TConnection {
public:
    explicit TMemoryConnection(QList<QByteArray> chunks = {}) : m_chunks(std::move(chunks)) {}

    void feed(const QByteArray& chunk) { m_chunks.append(chunk); }
    // The bytes split into chunks of chunkSize.
    static QList<QByteArray> split(const QByteArray& bytes, qsizetype chunkSize);
    const QByteArray& written() const { return m_written; }
    qsizetype readCalls() const { return m_readCalls; }

    QByteArray read(qint64 maxBytes) override;
    void write(QByteArrayView data) override;
    void startTls() override { m_encrypted = true; }
    bool isEncrypted() const override { return m_encrypted; }
    void close() noexcept override { m_open = false; }
    bool isOpen() const override { return m_open; }
    QString peerName() const override { return QStringLiteral("memory:0"); }

private:
    QList<QByteArray> m_chunks;
    QByteArray m_written;
    qsizetype m_readCalls = 0;
    bool m_encrypted = false;
    bool m_open = true;
};
