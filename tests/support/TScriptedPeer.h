#pragma once

#include "storage/net/TEndpoint.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

// A mail server played from a script, on 127.0.0.1 with a port of its own (port 0), in a thread
// of its own, so a client can be driven synchronously on the test's thread.
//
// The script reads as a dialogue, one directive per line (leading blanks and "#" lines ignored):
//   S: text        the peer sends text + CRLF
//   S= bytes       the peer sends bytes as they are; escapes \r \n \t \0 \\ \xHH
//   C: text        the client must send exactly text + CRLF
//   C~ regex       the client's next line (without CRLF) must match the regular expression whole
//   C= bytes       the client must send exactly these bytes (escapes as for S=)
//   data           the client's lines up to one holding a single "." (an SMTP message), kept
//                  for messages()
//   literal        the IMAP literal that the client's last line announced ({n} or {n+}), kept
//                  for messages()
//   data-dropped   the client sends message data, then closes the connection without a line
//                  holding "." (an aborted SMTP message)
//   close          the peer closes the connection
//   reset          the peer aborts the connection with a TCP reset
//   expect-close   the client must close the connection without sending anything more
//   silent         the peer says nothing until the client closes the connection
//   drip MS bytes  the peer sends the bytes (escapes as for S=) one at a time, MS milliseconds
//                  apart, and stops early without complaint when the client closes
//   repeat MS bytes the peer sends the bytes (escapes as for S=) every MS milliseconds until the
//                  client closes the connection, which it must do within the step time-out
//   starttls       the peer negotiates TLS on the open connection (needs the Tls argument)
//   accept         the peer waits for the client's next connection
//   signal NAME    opens the gate NAME, for a peer of another connection waiting at it
//   wait NAME      the peer waits until the gate NAME is opened (by any peer of this process),
//                  and closes it again; a gate never opened is a failure
// On the first mismatch the peer records it, closes the connection and stops. Every wait is
// bounded, so a test never hangs on a client that does not do what the script expects.
class TScriptedPeer {
public:
    struct Tls {
        QSslCertificate certificate;
        QSslKey key;
        QList<QSslCertificate> chain; // intermediates sent after the certificate
        bool implicit = true;         // TLS from the first byte; false: only at "starttls"
    };

    explicit TScriptedPeer(const QString& script, std::optional<Tls> tls = std::nullopt,
                           int stepTimeoutMs = 5000);
    ~TScriptedPeer();
    TScriptedPeer(const TScriptedPeer&) = delete;
    TScriptedPeer& operator=(const TScriptedPeer&) = delete;

    quint16 port() const { return m_port; }
    // 127.0.0.1 and the peer's port, implicit TLS when the peer speaks TLS, time-outs of 5 seconds.
    TEndpoint endpoint() const;
    // Waits for the script to end and returns what went wrong; empty when the client did
    // exactly what the script expects.
    QStringList finish();
    // Everything the client sent, for diagnostics.
    QByteArray received() const;
    // The messages read by "data" steps, dot-stuffed as they came, and by "literal" steps.
    QByteArrayList messages() const;

private:
    struct Step;
    class Session;
    void run(std::promise<quint16>* portPromise);
    void fail(const QString& failure);

    QString m_script;
    std::optional<Tls> m_tls;
    int m_stepTimeoutMs;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QStringList m_failures;
    QByteArray m_received;
    QByteArrayList m_messages;
    std::thread m_thread;
};
