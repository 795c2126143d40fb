#pragma once

#include <QString>

// Where and how to reach one mail server.
struct TEndpoint {
    QString host;
    quint16 port = 0;
    // true: TLS from the first byte; false: plain TCP (a client may upgrade later with startTls()).
    bool implicitTls = true;
    // Extra trusted CA certificates (PEM) on top of the system roots; empty for none.
    QString caFile;
    // The name the certificate must carry; empty: the host name.
    QString verifyName;
    int connectTimeoutSeconds = 30;
    // Longest wait for the next byte from the server, and for a write to drain.
    int readTimeoutSeconds = 120;

    // "host:port", for messages.
    QString describe() const { return host + QLatin1Char(':') + QString::number(port); }
};
