#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QThread;

// One open byte stream to a mail server. Blocking calls, usable on any thread without an event
// loop. Every failure throws EConnectionError (or ECertificateError) naming the peer.
class TConnection {
public:
    virtual ~TConnection() = default;

    // Returns between 1 and maxBytes bytes; throws on time-out or when the peer has closed.
    virtual QByteArray read(qint64 maxBytes) = 0;
    // Waits up to msecs for bytes to read; false when none came in that time. Throws as read()
    // when the connection fails. A connection that cannot tell answers true: read() may block.
    virtual bool waitForReadable(int msecs) {
        (void)msecs;
        return true;
    }
    // Sends every byte before returning.
    virtual void write(QByteArrayView data) = 0;
    // Negotiates TLS on the open connection and verifies the server's certificate (STARTTLS).
    virtual void startTls() = 0;
    virtual bool isEncrypted() const = 0;
    // Closes at once; safe to call more than once.
    virtual void close() noexcept = 0;
    virtual bool isOpen() const = 0;
    // "host:port", for messages.
    virtual QString peerName() const = 0;
    // Hands the connection to another thread, which alone drives it from then on; called on the
    // thread that drives it now. A socket belongs to one thread, and its notifiers complain when
    // another one touches them.
    virtual void moveToThread(QThread* thread) { (void)thread; }
};
