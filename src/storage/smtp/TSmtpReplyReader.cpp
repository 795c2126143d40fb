/*
 * Assembles SMTP replies from the connection's byte stream. next() collects and checks lines until
 * one has no "-" after its code; takeLine() cuts them out of m_buffer and reads more when no LF is
 * left. m_pos marks the first byte not yet consumed, so bytes beyond a reply stay for the next
 * call. setConnection() has to come before next().
 */
#include "storage/smtp/TSmtpReplyReader.h"

#include "storage/net/TConnection.h"
#include "storage/smtp/ESmtpError.h"

#include <QCoreApplication>

namespace {

constexpr qint64 ReadChunk = 64 * 1024;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

[[noreturn]] void notSmtp(const TConnection* connection, const QByteArray& line) {
    throw ESmtpError(QCoreApplication::translate(
                         "Stowbox", "The SMTP server %1 sent a line that is not an SMTP reply: \"%2\".")
                         .arg(connection->peerName(), QString::fromUtf8(line.left(200))),
                     0, line);
}

} // namespace

void TSmtpReplyReader::setConnection(TConnection* connection) {
    m_connection = connection;
    // Bytes left from the previous connection would otherwise be taken for the new server's first
    // reply.
    m_buffer.clear();
    m_pos = 0;
    m_pace.stop();
}

QByteArray TSmtpReplyReader::takeLine() {
    qsizetype scanned = m_pos;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', scanned);
        if (end >= 0) {
            QByteArray line = m_buffer.mid(m_pos, end - m_pos);
            m_pos = end + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.size() > MaxLineBytes)
                notSmtp(m_connection, line);
            return line;
        }
        // Checked before each read, so a line that never ends cannot grow the buffer without
        // limit.
        if (m_buffer.size() - m_pos > MaxLineBytes)
            notSmtp(m_connection, m_buffer.mid(m_pos));
        // The next search starts at the new bytes; dropping the consumed ones shifts this position
        // by the same amount.
        scanned = m_buffer.size();
        if (m_pos > 0) {
            m_buffer.remove(0, m_pos);
            scanned -= m_pos;
            m_pos = 0;
        }
        m_buffer.append(m_pace.read(*m_connection, ReadChunk));
    }
}

// RFC 5321 section 4.2: Reply-code ("-" text CRLF)* Reply-code [SP text] CRLF, the same code on
// every line.
TSmtpReply TSmtpReplyReader::next() {
    TSmtpReply reply;
    qsizetype bytes = 0;
    for (;;) {
        const QByteArray line = takeLine();
        // Runs before the checks, so the hook also sees a line that is then refused.
        if (m_lineHook)
            m_lineHook(line);
        const bool codeOk =
            line.size() >= 3 && line[0] >= '2' && line[0] <= '5' && isDigit(line[1]) && isDigit(line[2]);
        // A bare "250" counts as a last line.
        const char separator = line.size() > 3 ? line[3] : ' ';
        if (!codeOk || (separator != ' ' && separator != '-'))
            notSmtp(m_connection, line);
        const int code = line.left(3).toInt();
        if (!reply.lines.isEmpty() && code != reply.code)
            notSmtp(m_connection, line);
        reply.code = code;
        reply.lines << line;
        bytes += line.size() + 2;
        // The last line returns before the limits are tested: a reply whose 1000th line ends it
        // passes, while a 1000th line with "-" is refused.
        if (separator == ' ')
            return reply;
        if (reply.lines.size() >= MaxLines || bytes > MaxReplyBytes)
            throw ESmtpError(QCoreApplication::translate(
                                 "Stowbox",
                                 "The SMTP server %1 sent a reply of more than %2 lines or %3 KiB; "
                                 "such replies are refused.")
                                 .arg(m_connection->peerName())
                                 .arg(MaxLines)
                                 .arg(MaxReplyBytes / 1024),
                             0, line.left(200));
    }
}
