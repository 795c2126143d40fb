#pragma once

#include "storage/net/TConnection.h"
#include "storage/net/TEndpoint.h"

#include <memory>

class QSslSocket;

// A TCP connection on QSslSocket, with TLS from the first byte or after startTls(). The server's
// certificate chain and host name are always verified, against the system roots plus the
// endpoint's CA file; nothing turns that off. Blocking: uses the socket's waitFor* calls only.
class TSocketConnection : public TConnection {
public:
    // Connects within the endpoint's connect time-out; throws EConnectionError/ECertificateError.
    explicit TSocketConnection(const TEndpoint& endpoint);
    ~TSocketConnection() override;

    QByteArray read(qint64 maxBytes) override;
    bool waitForReadable(int msecs) override;
    void write(QByteArrayView data) override;
    void startTls() override;
    bool isEncrypted() const override;
    void close() noexcept override;
    bool isOpen() const override;
    QString peerName() const override { return m_endpoint.describe(); }
    void moveToThread(QThread* thread) override;

private:
    void configureTls();
    void waitForEncrypted();
    enum class TIo { ioReading, ioSending };
    [[noreturn]] void failIo(TIo doing);

    TEndpoint m_endpoint;
    std::unique_ptr<QSslSocket> m_socket;
};
