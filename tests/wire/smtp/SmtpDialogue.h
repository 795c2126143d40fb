#pragma once

#include "TMemoryConnection.h"
#include "storage/net/EConnectionError.h"
#include "storage/net/TConnectionFactory.h"

#include <QByteArrayList>

#include <memory>
#include <vector>

// A scripted SMTP conversation written as it reads in a protocol trace:
//   "S: 220 ready"   a server line; consecutive S lines form one reply, sent as one chunk
//   "C: EHLO x"      a line the client must send
//   "D: ..x"         a message text line as it must appear on the wire
struct SmtpDialogue {
    QList<QByteArray> replies; // one entry per server reply
    QByteArray expected;       // everything the client must write

    static SmtpDialogue parse(const QByteArrayList& script) {
        SmtpDialogue d;
        bool inReply = false;
        for (const QByteArray& line : script) {
            const QByteArray text = line.mid(3) + "\r\n";
            if (line.startsWith("S: ")) {
                if (inReply)
                    d.replies.last() += text;
                else
                    d.replies << text;
                inReply = true;
                continue;
            }
            Q_ASSERT(line.startsWith("C: ") || line.startsWith("D: "));
            d.expected += text;
            inReply = false;
        }
        return d;
    }
};

// Forwards to a memory connection the test keeps, so the bytes can be read after the client has
// closed and released its connection; writes fail once failAfterBytes have been written.
class TKeptConnection : public TConnection {
public:
    TKeptConnection(TMemoryConnection& target, QString peer, qsizetype failAfterBytes)
        : m_target(target), m_peer(std::move(peer)), m_limit(failAfterBytes) {}

    QByteArray read(qint64 maxBytes) override { return m_target.read(maxBytes); }
    void write(QByteArrayView data) override {
        if (m_limit >= 0 && m_target.written().size() + data.size() > m_limit) {
            m_target.close();
            throw EConnectionError("The server memory:0 closed the connection while sending.");
        }
        m_target.write(data);
    }
    void startTls() override { m_target.startTls(); }
    bool isEncrypted() const override { return m_target.isEncrypted(); }
    void close() noexcept override { m_target.close(); }
    bool isOpen() const override { return m_target.isOpen(); }
    QString peerName() const override { return m_peer; }

private:
    TMemoryConnection& m_target;
    QString m_peer;
    qsizetype m_limit;
};

// Hands the client a connection that plays the dialogue's replies, each split into reads of at
// most splitSize bytes (0: whole replies), and keeps the memory end for inspection.
class TScriptedFactory : public TConnectionFactory {
public:
    explicit TScriptedFactory(const SmtpDialogue& dialogue, qsizetype splitSize = 0,
                              qsizetype failWritesAfter = -1)
        : m_dialogue(dialogue), m_splitSize(splitSize), m_failAfter(failWritesAfter) {}

    std::unique_ptr<TConnection> open(const TEndpoint& endpoint) override {
        lastEndpoint = endpoint;
        QList<QByteArray> chunks;
        for (const QByteArray& reply : m_dialogue.replies)
            chunks += m_splitSize > 0 ? TMemoryConnection::split(reply, m_splitSize) : QList{reply};
        connections.push_back(std::make_unique<TMemoryConnection>(chunks));
        return std::make_unique<TKeptConnection>(*connections.back(), endpoint.describe(), m_failAfter);
    }

    const TMemoryConnection& last() const { return *connections.back(); }
    QByteArray written() const { return connections.empty() ? QByteArray() : last().written(); }

    std::vector<std::unique_ptr<TMemoryConnection>> connections;
    TEndpoint lastEndpoint;

private:
    SmtpDialogue m_dialogue;
    qsizetype m_splitSize;
    qsizetype m_failAfter;
};
