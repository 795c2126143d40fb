// APPEND with messages streamed from their writers into the literals, never held whole.
#include "storage/imap/EImapError.h"
#include "storage/imap/TImapClient.h"
#include "storage/net/TConnection.h"

#include <QCoreApplication>

#include <exception>
#include <stdexcept>

namespace {

// RFC 7888 section 4: LITERAL- allows a non-synchronising literal of at most this many bytes.
constexpr qint64 LiteralMinusMost = 4096;

// One literal on its way to the server: collects pieces, sends them in chunks and refuses any
// byte past the announced size. The first error is kept, so a caller that only sees a failed
// write (a QIODevice user) still gets the original exception, a cancel included.
class TLiteralWriter : public QIODevice {
public:
    static constexpr qsizetype FlushBytes = 64 * 1024;

    TLiteralWriter(TConnection& connection, qint64 size, qint64 sentBefore,
                   const std::function<void(qint64)>& progress)
        : m_connection(connection), m_size(size), m_sentBefore(sentBefore), m_progress(progress) {
        open(QIODevice::WriteOnly);
    }

    qint64 written() const { return m_written; }
    std::exception_ptr failure() const { return m_failure; }
    bool isSequential() const override { return true; }

    // Sends what is collected; the literal's last byte only once the writer is done and the size
    // is checked (complete), so a literal that fails late never reaches the server whole.
    void flush(bool complete = false) {
        const qsizetype hold = !complete && m_written == m_size && !m_pending.isEmpty() ? 1 : 0;
        if (m_pending.size() <= hold)
            return;
        try {
            m_connection.write(QByteArrayView(m_pending).first(m_pending.size() - hold));
            m_sent += m_pending.size() - hold;
            m_pending.remove(0, m_pending.size() - hold);
            if (m_progress)
                m_progress(m_sentBefore + m_sent);
        } catch (...) {
            if (!m_failure)
                m_failure = std::current_exception();
            throw;
        }
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (m_failure)
            return -1;
        if (length > m_size - m_written) {
            m_failure = std::make_exception_ptr(
                EImapError("A message grew past the size its APPEND announced.", TErrorKind::ekInternal));
            setErrorString(QStringLiteral("A message grew past the size its APPEND announced."));
            return -1;
        }
        m_pending.append(data, length);
        m_written += length;
        try {
            if (m_pending.size() >= FlushBytes)
                flush();
        } catch (const std::exception& e) {
            setErrorString(QString::fromUtf8(e.what()));
            return -1;
        }
        return length;
    }

private:
    TConnection& m_connection;
    qint64 m_size;
    qint64 m_sentBefore;
    const std::function<void(qint64)>& m_progress;
    QByteArray m_pending;
    qint64 m_written = 0;
    qint64 m_sent = 0;
    std::exception_ptr m_failure;
};

} // namespace

// RFC 3501 section 6.3.11, RFC 3502 section 6.3.11 (several messages), RFC 7888 (LITERAL+/-).
TImapResult TImapClient::appendMessages(const QString& mailbox, const QList<TImapAppendMessage>& messages,
                                        const std::function<void(qint64)>& progress) {
    requireState(Needs::Authenticated);
    if (messages.isEmpty())
        throw std::invalid_argument("APPEND needs at least one message");
    if (messages.size() > 1 && !hasCapability("MULTIAPPEND"))
        throw EImapError("The IMAP server does not take several messages in one APPEND.",
                         TErrorKind::ekInternal);
    const QByteArray tag = 'C' + QByteArray::number(m_nextTag);
    // Every part is built, and so checked, before the first byte goes out.
    QList<QList<TImapCommand::Segment>> heads;
    QList<bool> waits;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const TImapAppendMessage& message = messages[i];
        if (message.size < 0 || !message.write)
            throw std::invalid_argument("an APPEND message needs a size and a writer");
        const bool noWait =
            hasCapability("LITERAL+") || (hasCapability("LITERAL-") && message.size <= LiteralMinusMost);
        TImapCommand head = i == 0 ? TImapCommand("APPEND").mailbox(mailbox) : TImapCommand();
        if (!message.flags.isEmpty())
            head.atom(message.flags);
        head.atom('{' + QByteArray::number(message.size) + (noWait ? "+}" : "}"));
        heads << head.render(i == 0 ? QByteArrayView(tag) : QByteArrayView());
        waits << !noWait;
    }
    ++m_nextTag;

    TImapResult result;
    m_keptBytes = 0;
    try {
        qint64 sent = 0;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            for (const TImapCommand::Segment& segment : heads[i]) {
                // Later messages continue the command line right after the previous literal.
                const QByteArray traced = i == 0 ? segment.traced : segment.traced.mid(1);
                trace(Direction::Sent, traced);
                m_connection->write(segment.wire);
                if (segment.awaitsContinuation || (waits[i] && &segment == &heads[i].constLast())) {
                    m_framer.startCommand(m_endpoint.readTimeoutSeconds);
                    if (!readUntil(tag, Kind::Other, result, true)) {
                        // Refused before the literal: nothing was stored, the connection is fine.
                        m_lastResult = result;
                        return result;
                    }
                }
            }
            TLiteralWriter writer(*m_connection, messages[i].size, sent, progress);
            try {
                messages[i].write(writer);
                if (!writer.failure() && writer.written() == messages[i].size)
                    writer.flush(true);
            } catch (...) {
                trace(Direction::Sent, "<" + QByteArray::number(writer.written()) + " of " +
                                           QByteArray::number(messages[i].size) +
                                           " bytes of message data, APPEND aborted>");
                if (writer.failure())
                    std::rethrow_exception(writer.failure());
                throw;
            }
            if (writer.failure())
                std::rethrow_exception(writer.failure());
            if (writer.written() != messages[i].size)
                throw EImapError(QCoreApplication::translate(
                                     "Stowbox", "A message of %1 bytes for APPEND delivered only %2.")
                                     .arg(messages[i].size)
                                     .arg(writer.written()),
                                 TErrorKind::ekInternal);
            trace(Direction::Sent, "<" + QByteArray::number(messages[i].size) + " bytes of message data>");
            sent += messages[i].size;
        }
        trace(Direction::Sent, {});
        m_connection->write("\r\n");
        // The rate rule counts from here: sending a large message is not the server's delay.
        m_framer.startCommand(m_endpoint.readTimeoutSeconds);
        readUntil(tag, Kind::Other, result, false);
    } catch (...) {
        // Without the end of its line the command is incomplete, and the server stores nothing.
        drop();
        throw;
    }
    m_lastResult = result;
    return result;
}
