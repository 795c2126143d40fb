#pragma once

#include "storage/net/EConnectionError.h"
#include "storage/net/TConnection.h"
#include "storage/net/TConnectionFactory.h"

#include <QByteArray>

#include <memory>

// The fuzz input as what a server sends: every connection of one run reads on where the last one
// stopped, in reads of at most 4 KiB; what the client writes is dropped. Past the end, the server
// has closed the connection.
class TFuzzStream {
public:
    explicit TFuzzStream(QByteArray bytes) : FBytes(std::move(bytes)) {}
    QByteArray Read(qint64 most) {
        if (FPos >= FBytes.size())
            throw EConnectionError("fuzz: the server closed the connection");
        const QByteArray out = FBytes.mid(FPos, qMin<qint64>(most, 4096));
        FPos += out.size();
        return out;
    }

private:
    QByteArray FBytes;
    qsizetype FPos = 0;
};

class TFuzzConnection : public TConnection {
public:
    explicit TFuzzConnection(TFuzzStream& stream) : FStream(stream) {}
    QByteArray read(qint64 maxBytes) override { return FStream.Read(maxBytes); }
    void write(QByteArrayView) override {}
    void startTls() override {}
    bool isEncrypted() const override { return false; }
    void close() noexcept override { FOpen = false; }
    bool isOpen() const override { return FOpen; }
    QString peerName() const override { return QStringLiteral("fuzz:0"); }

private:
    TFuzzStream& FStream;
    bool FOpen = true;
};

class TFuzzFactory : public TConnectionFactory {
public:
    explicit TFuzzFactory(TFuzzStream& stream) : FStream(stream) {}
    std::unique_ptr<TConnection> open(const TEndpoint&) override {
        return std::make_unique<TFuzzConnection>(FStream);
    }

private:
    TFuzzStream& FStream;
};
