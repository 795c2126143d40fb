/*
 * Plays an HTTP/1.1 server on raw sockets, with answers that may be whole, endless, dripped or
 * absent. Each accepted socket gets a TConnection, where OnReadable gathers bytes until a request
 * is whole, records it and passes it to Respond. Respond writes the answer at once or starts a
 * loop: Stream is driven by bytesWritten, StartDrip by a timer. All of it runs on signals, so the
 * owning thread must keep an event loop turning.
 */
#include "THttpPeer.h"

#include <QTcpSocket>

namespace {

constexpr qint64 Piece = 64 * 1024;

// A negative length leaves out Content-Length, so extra has to tell the client how the body ends.
QByteArray Head(int status, qint64 length, const QByteArray& extra = {}) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " OK\r\nContent-Type: application/json\r\n";
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return head + extra + "\r\n";
}

} // namespace

THttpPeer::THttpPeer() {
    FServer.listen(QHostAddress::LocalHost, 0);
    connect(&FServer, &QTcpServer::newConnection, this, &THttpPeer::OnConnection);
}

THttpPeer::~THttpPeer() {
    for (TConnection* connection : FConnections) {
        // Cut off first, because abort() emits disconnected and the handler would still run and
        // count it in Closed.
        connection->Socket->disconnect(this);
        connection->Socket->abort();
        delete connection->Socket;
        delete connection->Drip;
        delete connection;
    }
}

QUrl THttpPeer::Url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(path));
}

void THttpPeer::OnConnection() {
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        // The server is the parent of the sockets it hands out; from here the destructor alone
        // deletes them.
        socket->setParent(nullptr);
        auto* connection = new TConnection{socket, {}, {}};
        FConnections << connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { OnReadable(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
            ++Closed;
            if (connection->Drip)
                connection->Drip->stop();
        });
    }
}

void THttpPeer::OnReadable(TConnection* connection) {
    connection->Received += connection->Socket->readAll();
    const qsizetype end = connection->Received.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray head = connection->Received.left(end);
    // Stays 0 for a request without the header, such as a GET, which is then whole at its blank
    // line.
    qint64 length = 0;
    for (const QByteArray& line : head.split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    // A head of 150 bytes with a length of 40 needs 194 bytes in the buffer before it is answered.
    if (connection->Received.size() < end + 4 + length)
        return;
    Requests << head.left(head.indexOf(" HTTP/")) + "\n" + connection->Received.mid(end + 4, length);
    connection->Received.remove(0, end + 4 + length);
    Respond(connection);
}

void THttpPeer::Respond(TConnection* connection) {
    QTcpSocket* socket = connection->Socket;
    switch (Mode) {
    case TMode::hmAnswer:
        socket->write(Head(Status, Answer.size()) + Answer);
        return;
    case TMode::hmAnnounced:
        socket->write(Head(Status, qint64(1) << 30));
        break;
    case TMode::hmEndless:
        socket->write(Head(Status, -1, "Connection: close\r\n"));
        break;
    case TMode::hmChunked:
        socket->write(Head(Status, -1, "Transfer-Encoding: chunked\r\n"));
        break;
    case TMode::hmDripBody:
        // Announces 1000 bytes, but DripLimit ends the drip at 600, after about a minute, so this
        // body never completes.
        socket->write(Head(Status, 1000));
        return StartDrip(connection, QByteArray(1000, ' '));
    case TMode::hmDripHead:
        return StartDrip(connection, Head(Status, Answer.size()) + Answer);
    case TMode::hmStall:
        return;
    }
    // Only as fast as the network takes it, so Sent is what the client let in.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, connection](qint64 written) {
        Sent += written;
        Stream(connection);
    });
    Stream(connection);
}

void THttpPeer::Stream(TConnection* connection) {
    QTcpSocket* socket = connection->Socket;
    // Keeps one piece queued at most. The first call usually stops here with the head still
    // waiting, and bytesWritten calls again.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0)
        return;
    if (Sent >= StreamLimit)
        return socket->disconnectFromHost();
    const QByteArray piece(Piece, 'x');
    // 65536 is 10000 in hex, which opens each chunk; the zero chunk that would end the body is
    // never sent.
    socket->write(Mode == TMode::hmChunked ? QByteArray::number(Piece, 16) + "\r\n" + piece + "\r\n" : piece);
}

void THttpPeer::StartDrip(TConnection* connection, QByteArray bytes) {
    connection->Dripping = bytes.left(DripLimit);
    connection->Drip = new QTimer;
    connect(connection->Drip, &QTimer::timeout, this, [connection] {
        if (connection->Dripping.isEmpty() || connection->Socket->state() != QAbstractSocket::ConnectedState)
            return connection->Drip->stop();
        connection->Socket->write(connection->Dripping.left(1));
        connection->Dripping.remove(0, 1);
    });
    connection->Drip->start(DripMs);
}
