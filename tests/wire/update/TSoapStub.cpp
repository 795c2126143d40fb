/*
 * Takes HTTP requests from loopback connections and answers them through the handler given at
 * construction. Bytes gather per socket in FPending, across as many readyRead signals as it takes,
 * until head and body are complete; the request is then recorded and handed to the handler. It all
 * runs from the thread's event loop, so nothing is served unless one is running.
 */
#include "TSoapStub.h"

#include <QTcpSocket>

TSoapStub::TSoapStub(Handler handler) : FHandler(std::move(handler)) {
    if (!FServer.listen(QHostAddress::LocalHost, 0))
        qFatal("The stub service cannot listen on 127.0.0.1: %s", qPrintable(FServer.errorString()));
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
        }
    });
}

QString TSoapStub::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(path);
}

// RFC 9112 sections 3, 5 and 6: request line, header fields, a body of Content-Length bytes.
void TSoapStub::Serve(QTcpSocket* socket) {
    QByteArray& pending = FPending[socket];
    pending += socket->readAll();
    const qsizetype headEnd = pending.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = pending.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.constFirst().trimmed().split(' ');
    request.Method = requestLine.value(0);
    request.Target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.Headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.Headers.value("content-length", "0").toLongLong();
    // A head of 100 bytes with a Content-Length of 20 needs 124 bytes, 4 of them for the blank
    // line.
    if (pending.size() < headEnd + 4 + length)
        return;
    request.Body = pending.mid(headEnd + 4, length);
    // pending refers into FPending, so the body is copied out before the entry goes.
    FPending.remove(socket);
    // Recorded ahead of the handler, so requests left unanswered are counted too.
    FRequests.append(request);

    const std::optional<Response> response = FHandler(request);
    if (!response)
        return;
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response->Status) + ' ' + response->Reason + "\r\n";
    bytes += "Content-Type: " + response->ContentType + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(response->Body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    bytes += response->Body;
    socket->write(bytes);
    // Qt sends the bytes still waiting to be written before it closes.
    socket->disconnectFromHost();
}
