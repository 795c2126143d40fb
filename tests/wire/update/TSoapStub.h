#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <optional>

// A web service played by the test on 127.0.0.1 (port 0), in the test's own thread: the client
// under test runs a local event loop while it waits, which serves the stub as well. Each
// connection carries one request; the handler's answer is sent and the connection closed, or,
// when the handler gives none, the stub stays silent until it is destroyed.
class TSoapStub : public QObject {
public:
    struct Request {
        QByteArray Method;
        QByteArray Target;
        QMap<QByteArray, QByteArray> Headers; // names in lower case
        QByteArray Body;
    };
    struct Response {
        int Status = 200;
        QByteArray Reason = "OK";
        QByteArray ContentType = "text/xml; charset=utf-8";
        QByteArray Body;
    };
    using Handler = std::function<std::optional<Response>(const Request&)>;

    explicit TSoapStub(Handler handler);

    // http://127.0.0.1:<port><path>
    QString Url(const QString& path) const;
    QList<Request> Requests() const { return FRequests; }

private:
    void Serve(class QTcpSocket* socket);

    Handler FHandler;
    QTcpServer FServer;
    QHash<QTcpSocket*, QByteArray> FPending; // bytes of requests still arriving
    QList<Request> FRequests;
};
