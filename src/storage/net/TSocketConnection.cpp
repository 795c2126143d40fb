/*
 * Runs blocking TCP and TLS traffic over one socket and turns failures into exceptions that name
 * the peer. The constructor connects, sets up the certificate checks and, with implicitTls,
 * finishes the handshake; startTls() runs the same handshake later on a connection that began in
 * plain. Reads and writes go through Qt's buffers and wait on the socket under the endpoint's
 * time-outs. m_socket marks whether there is a connection: close() resets it, and the public
 * methods that use it test it first. failIo() and waitForEncrypted() copy the error details, then
 * close, then throw.
 */
#include "storage/net/TSocketConnection.h"

#include "storage/net/ECertificateError.h"
#include "storage/net/EConnectionError.h"
#include "storage/net/TTrustStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A TCP window of about 1 MiB: some 100 MB/s at 10 ms round trip, 20 MB/s at 50 ms.
constexpr int ReceiveBufferBytes = 1024 * 1024;

// Zero or a negative setting still waits one second: 30 gives 30000, 0 gives 1000.
int toMilliseconds(int seconds) {
    return seconds > 0 ? seconds * 1000 : 1000;
}

// Gives 0 once the deadline has passed, so the wait that follows returns at once. Qt's waitFor
// calls take -1 as no limit, which the lower bound keeps out.
int remainingMs(const QDeadlineTimer& deadline) {
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

[[noreturn]] void raise(const QString& where, const QString& message,
                        TErrorKind kind = TErrorKind::ekConnection) {
    throw EConnectionError(message, kind, where);
}

} // namespace

// The TCP connection is opened first and handed to the TLS socket once TLS is set up: loading and
// setting up TLS takes milliseconds a process, and a server may spend as long accepting (Dovecot
// about 10 ms), which then both pass at once.
TSocketConnection::TSocketConnection(const TEndpoint& endpoint) : m_endpoint(endpoint) {
    // Covers the name lookup and the TCP connect, including the time configureTls() takes in
    // between; the handshake further down counts its own time-out.
    const QDeadlineTimer deadline(toMilliseconds(m_endpoint.connectTimeoutSeconds));
    QTcpSocket tcp;
    tcp.connectToHost(m_endpoint.host, m_endpoint.port);
    m_socket = std::make_unique<QSslSocket>();
    configureTls();
    if (!tcp.waitForConnected(remainingMs(deadline))) {
        // TLS set-up may have used up the time before the wait begins, so a passed deadline counts
        // as a time-out whatever error the socket reports.
        const bool timedOut = tcp.error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired();
        const QString reason = timedOut
                                   ? QCoreApplication::translate("Stowbox", "no answer within %1 seconds")
                                         .arg(m_endpoint.connectTimeoutSeconds)
                                   : tcp.errorString();
        tcp.abort();
        close();
        raise(peerName(),
              QCoreApplication::translate("Stowbox", "Could not connect to %1: %2.").arg(peerName(), reason),
              TErrorKind::ekUnreachable);
    }
    // The TCP socket closes its own descriptor only, without a shutdown: the copy keeps the connection.
    const int descriptor = fcntl(int(tcp.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    // Saved at once, as tcp.abort() makes system calls of its own that may overwrite errno.
    const int copyError = errno;
    tcp.abort();
    if (descriptor < 0 || !m_socket->setSocketDescriptor(descriptor)) {
        const QString reason =
            descriptor < 0 ? QString::fromLocal8Bit(strerror(copyError)) : m_socket->errorString();
        // Closes the copy only when the TLS socket has not taken it over. Otherwise the socket
        // closes it, and closing the same number twice could hit a descriptor that another thread
        // has just opened.
        if (descriptor >= 0 && m_socket->socketDescriptor() != descriptor)
            ::close(descriptor);
        close();
        raise(peerName(),
              QCoreApplication::translate("Stowbox", "Could not connect to %1: %2.").arg(peerName(), reason),
              TErrorKind::ekUnreachable);
    }
    // Commands go out whole; waiting to merge them with later bytes only adds round-trip delays.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Each wait for data takes in all the kernel holds for the socket, twice over once decrypted;
    // unbounded, that grows with a fast server to tens of MiB while a large body streams in.
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReceiveBufferBytes);
    // Without implicitTls the object is ready here as a plain connection, its TLS settings in
    // place for a later startTls().
    if (m_endpoint.implicitTls) {
        m_socket->startClientEncryption();
        waitForEncrypted();
    }
}

TSocketConnection::~TSocketConnection() {
    close();
}

// Prepares m_socket for a handshake without starting one. It has to run before
// startClientEncryption(), which works with the configuration and the name set here. It throws
// when TLS is missing or the CA file yields no certificate, which ends the constructor.
void TSocketConnection::configureTls() {
    if (!QSslSocket::supportsSsl())
        raise(peerName(),
              QCoreApplication::translate("Stowbox",
                                          "Could not connect to %1: TLS is not available on this system.")
                  .arg(peerName()),
              TErrorKind::ekUnreachable);
    // Without a CA file Qt looks the system roots up as the chain needs them. Naming any CA turns
    // that lookup off, so a chain the CA file does not vouch for is then checked against the
    // system roots here; host name and dates are checked either way.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Set outright, because the default configuration is shared by the whole process and can be
    // changed by other code in it.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString verifyName = m_endpoint.verifyName.isEmpty() ? m_endpoint.host : m_endpoint.verifyName;
    if (!m_endpoint.caFile.isEmpty()) {
        const QList<QSslCertificate> extra = TTrustStore::CaFileCertificates(m_endpoint.caFile);
        if (extra.isEmpty())
            raise(peerName(),
                  QCoreApplication::translate(
                      "Stowbox", "The CA file \"%1\" (CaFile setting) could not be read or holds no PEM "
                                 "certificate.")
                      .arg(m_endpoint.caFile),
                  TErrorKind::ekLocalFile);
        config.setCaCertificates(extra);
        QSslSocket* socket = m_socket.get();
        // ignoreSslErrors() has to be called while sslErrors is being emitted, so the slot must
        // run directly inside the emission. Passing the error list lets through just these errors
        // on these certificates. With the socket as context, the connection ends together with the
        // socket the lambda points to.
        QObject::connect(
            socket, &QSslSocket::sslErrors, socket,
            [socket, verifyName](const QList<QSslError>& errors) {
                // The first test rules out faults other than the unknown issuer, so the second
                // look at the chain cannot excuse, say, an expired certificate.
                if (TTrustStore::OnlyUntrustedIssuer(errors) &&
                    TTrustStore::VerifiedBySystemRoots(socket->peerCertificateChain(), verifyName))
                    socket->ignoreSslErrors(errors);
            },
            Qt::DirectConnection);
    }
    m_socket->setSslConfiguration(config);
    m_socket->setPeerVerifyName(verifyName);
}

// RFC 6125 section 6: the handshake verifies the chain and the server's host name.
void TSocketConnection::waitForEncrypted() {
    if (m_socket->waitForEncrypted(toMilliseconds(m_endpoint.connectTimeoutSeconds)))
        return;
    // Error details are copied before close() destroys the socket that holds them.
    const QList<QSslError> errors = m_socket->sslHandshakeErrors();
    const QString socketError = m_socket->errorString();
    const bool timedOut = m_socket->error() == QAbstractSocket::SocketTimeoutError;
    close();
    // Certificate faults are reported first, since the general socket error that comes with them
    // says less about the cause.
    if (!errors.isEmpty()) {
        QStringList reasons;
        for (const QSslError& e : errors)
            reasons << e.errorString();
        // Several certificates of one chain can carry the same fault; its text is shown once.
        reasons.removeDuplicates();
        throw ECertificateError(QCoreApplication::translate(
                                    "Stowbox", "The certificate of %1 is not trusted: %2. The CaFile setting "
                                               "adds a CA certificate to trust.")
                                    .arg(peerName(), reasons.join(QStringLiteral("; "))),
                                peerName());
    }
    if (timedOut)
        raise(peerName(),
              QCoreApplication::translate("Stowbox",
                                          "TLS negotiation with %1 did not finish within %2 seconds.")
                  .arg(peerName())
                  .arg(m_endpoint.connectTimeoutSeconds),
              TErrorKind::ekUnreachable);
    raise(peerName(),
          QCoreApplication::translate("Stowbox", "TLS negotiation with %1 failed: %2.")
              .arg(peerName(), socketError),
          TErrorKind::ekUnreachable);
}

// Whole sentences for reading and sending, so that each translates as a whole.
void TSocketConnection::failIo(TIo doing) {
    // Code and text have to be taken before close() resets m_socket. The connection is given up
    // for good, so a caller cannot go on in the middle of a broken stream; a later read or write
    // reports it as closed.
    const QAbstractSocket::SocketError error = m_socket->error();
    const QString reason = m_socket->errorString();
    close();
    const bool reading = doing == TIo::ioReading;
    if (error == QAbstractSocket::SocketTimeoutError)
        raise(peerName(),
              (reading ? QCoreApplication::translate(
                             "Stowbox", "The server %1 did not answer within %2 seconds while reading.")
                       : QCoreApplication::translate(
                             "Stowbox", "The server %1 did not answer within %2 seconds while sending."))
                  .arg(peerName())
                  .arg(m_endpoint.readTimeoutSeconds));
    if (error == QAbstractSocket::RemoteHostClosedError)
        raise(peerName(), (reading ? QCoreApplication::translate(
                                         "Stowbox", "The server %1 closed the connection while reading.")
                                   : QCoreApplication::translate(
                                         "Stowbox", "The server %1 closed the connection while sending."))
                              .arg(peerName()));
    raise(peerName(),
          (reading ? QCoreApplication::translate("Stowbox", "The connection to %1 failed while reading: %2.")
                   : QCoreApplication::translate("Stowbox", "The connection to %1 failed while sending: %2."))
              .arg(peerName(), reason));
}

// Hands out buffered bytes at once and waits only when there are none. One deadline spans all
// rounds of the loop, so wake-ups that bring no payload do not extend the wait.
QByteArray TSocketConnection::read(qint64 maxBytes) {
    if (!m_socket)
        raise(peerName(),
              QCoreApplication::translate("Stowbox", "The connection to %1 is closed.").arg(peerName()));
    const QDeadlineTimer deadline(toMilliseconds(m_endpoint.readTimeoutSeconds));
    while (m_socket->bytesAvailable() == 0) {
        // Tested only with an empty buffer, so bytes that came in before the peer closed are still
        // delivered.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            raise(peerName(),
                  QCoreApplication::translate("Stowbox", "The server %1 closed the connection while reading.")
                      .arg(peerName()));
        // A wait can fail although bytes came in, as when the peer sends and closes at once; the
        // buffer decides, not the return value.
        if (m_socket->waitForReadyRead(remainingMs(deadline)) || m_socket->bytesAvailable() > 0)
            continue;
        // Closing on a time-out keeps a late answer from being read as the reply to a later
        // command.
        if (deadline.hasExpired() || m_socket->error() == QAbstractSocket::SocketTimeoutError) {
            close();
            raise(peerName(),
                  QCoreApplication::translate("Stowbox", "The server %1 did not answer within %2 seconds.")
                      .arg(peerName())
                      .arg(m_endpoint.readTimeoutSeconds));
        }
        failIo(TIo::ioReading);
    }
    // What exceeds maxBytes stays in the socket's buffer for the next call.
    return m_socket->read(maxBytes);
}

// A time-out here leaves the connection open, unlike in read(), so the caller decides what the
// silence means.
bool TSocketConnection::waitForReadable(int msecs) {
    if (!m_socket)
        raise(peerName(),
              QCoreApplication::translate("Stowbox", "The connection to %1 is closed.").arg(peerName()));
    if (m_socket->bytesAvailable() > 0)
        return true;
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        raise(peerName(),
              QCoreApplication::translate("Stowbox", "The server %1 closed the connection while reading.")
                  .arg(peerName()));
    // Negative msecs becomes 0, a mere poll, since Qt would take -1 as waiting without limit.
    if (m_socket->waitForReadyRead(qMax(0, msecs)) || m_socket->bytesAvailable() > 0)
        return true;
    // Silence on a live connection is the one case that answers false; a time-out code on a socket
    // no longer connected goes to failIo().
    if (m_socket->error() == QAbstractSocket::SocketTimeoutError &&
        m_socket->state() == QAbstractSocket::ConnectedState)
        return false;
    failIo(TIo::ioReading);
}

void TSocketConnection::write(QByteArrayView data) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        raise(peerName(),
              QCoreApplication::translate("Stowbox", "The connection to %1 is closed.").arg(peerName()));
    // Qt queues the bytes here and the loop below pushes them out; a different count means that
    // not all were taken.
    if (m_socket->write(data.data(), data.size()) != data.size())
        failIo(TIo::ioSending);
    // Each round gets the full read time-out anew, so the limit is on a stall and not on the whole
    // transfer: at 120 s, a large body may take ten minutes as long as bytes keep leaving. A
    // failed wait with nothing left to write counts as done.
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(toMilliseconds(m_endpoint.readTimeoutSeconds)) &&
            m_socket->bytesToWrite() > 0)
            failIo(TIo::ioSending);
    }
}

// The certificate settings made in the constructor apply here. When the handshake fails,
// waitForEncrypted() closes the connection, so there is no falling back to plain text.
void TSocketConnection::startTls() {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        raise(peerName(),
              QCoreApplication::translate("Stowbox", "The connection to %1 is closed.").arg(peerName()));
    m_socket->startClientEncryption();
    waitForEncrypted();
}

bool TSocketConnection::isEncrypted() const {
    return m_socket && m_socket->isEncrypted();
}

// Ends the connection in steps: an orderly disconnect that lets queued bytes out, a wait of at
// most one second for it, then abort() for whatever remains. Resetting m_socket makes a second
// call return at the top.
void TSocketConnection::close() noexcept {
    if (!m_socket)
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(1000);
    }
    m_socket->abort();
    m_socket.reset();
}

// After close() there is no socket to move, and the call does nothing.
void TSocketConnection::moveToThread(QThread* thread) {
    if (m_socket)
        m_socket->moveToThread(thread);
}

bool TSocketConnection::isOpen() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}
