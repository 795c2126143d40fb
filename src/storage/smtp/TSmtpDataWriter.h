#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

#include <exception>
#include <functional>

class TConnection;

// The message text of one DATA transfer on its way to the server. Whatever is written is sent
// with CRLF line ends (a lone CR or LF becomes CRLF) and dot-stuffed, in chunks, as it arrives;
// nothing holds the whole message. Write with append() (throws) or through the QIODevice
// interface (a failed write returns -1, errorString() says why).
class TSmtpDataWriter : public QIODevice {
public:
    // Bytes collected before they go to the connection.
    static constexpr qsizetype FlushBytes = 64 * 1024;

    // Receives the number of message bytes sent so far (after stuffing), after each send.
    using ProgressHook = std::function<void(qint64)>;

    TSmtpDataWriter(TConnection& connection, ProgressHook progress);

    // Adds message text; throws EConnectionError when sending fails.
    void append(QByteArrayView data);
    // Sends the rest, a line end if the text lacks one, and the final ".". Throws as append().
    void finish();

    qint64 bytesSent() const { return m_sent; }
    // The error that stopped a write, kept so a caller that swallowed it cannot end the message.
    std::exception_ptr failure() const { return m_failure; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    void flush();

    TConnection& m_connection;
    ProgressHook m_progress;
    QByteArray m_pending;
    qint64 m_sent = 0;
    bool m_atLineStart = true;
    bool m_afterCr = false; // a CR was seen; its LF is written with whatever comes next
    bool m_finished = false;
    std::exception_ptr m_failure;
};
