#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

class QTcpSocket;

// An HTTP server on 127.0.0.1 in the test's own thread (the code under test waits in a local event
// loop), honest or hostile: it answers each request as Mode says and records what it was sent.
// It stops by itself: streams end at StreamLimit, drips at DripLimit bytes.
class THttpPeer : public QObject {
    Q_OBJECT

public:
    enum class TMode {
        hmAnswer,    // Answer as a JSON body with its length
        hmAnnounced, // a length of 1 GiB announced, then bytes as fast as they are taken
        hmEndless,   // no length: bytes until the connection closes
        hmChunked,   // chunks of 64 KiB without end
        hmDripBody,  // the head at once, then the body one byte every DripMs
        hmDripHead,  // the status line and head one byte every DripMs
        hmStall,     // the request is read and nothing is ever sent
    };
    static constexpr qint64 StreamLimit = 64 * 1024 * 1024;
    static constexpr int DripMs = 100;
    static constexpr int DripLimit = 600;

    THttpPeer();
    ~THttpPeer() override;

    QUrl Url(const QString& path) const;

    TMode Mode = TMode::hmAnswer;
    QByteArray Answer = R"({"access_token":"at-1","token_type":"Bearer","expires_in":3600})";
    int Status = 200;

    QList<QByteArray> Requests; // "METHOD path" and the body, one per request
    qint64 Sent = 0;            // body bytes the network took from a stream
    int Closed = 0;             // connections the client closed

private:
    struct TConnection {
        QTcpSocket* Socket;
        QByteArray Received;
        QByteArray Dripping;
        QTimer* Drip = nullptr;
    };

    void OnConnection();
    void OnReadable(TConnection* connection);
    void Respond(TConnection* connection);
    void Stream(TConnection* connection);
    void StartDrip(TConnection* connection, QByteArray bytes);

    QTcpServer FServer;
    QList<TConnection*> FConnections;
};
