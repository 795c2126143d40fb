/*
 * Cuts the byte stream of a connection into complete IMAP responses. next() asks for the size
 * allowance, then alternates between taking a line and taking the literal that line announces,
 * until a line announces none. Lines come out of m_buffer, where m_pos marks what is consumed;
 * literals use up the buffered bytes first and then read from the connection directly. With a sink
 * set, body literals bypass the frame and are passed on in chunks, so they do not count toward the
 * allowance.
 */
#include "storage/imap/TImapFramer.h"

#include "storage/imap/EImapError.h"
#include "storage/imap/TImapBodySink.h"
#include "storage/net/TConnection.h"

#include <QCoreApplication>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Picks the largest unit that divides evenly: 65536 gives "64 KiB", but 1536 stays "1536 bytes",
// so the text is never rounded.
QString sizeText(qint64 bytes) {
    if (bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QCoreApplication::translate("Stowbox", "%1 bytes").arg(bytes);
}

[[noreturn]] void tooBig(qint64 size, const QString& peer, qint64 limit) {
    throw EImapError(
        (limit < TImapFramer::MaxHeldBytes
             ? QCoreApplication::translate("Stowbox",
                                           "The server %1 sent a reply item of %2 bytes; replies of more "
                                           "than %3 are refused where the command did not ask for more.")
             : QCoreApplication::translate(
                   "Stowbox",
                   "The server %1 sent a reply item of %2 bytes; replies of more than %3 are refused."))
            .arg(peer)
            .arg(size)
            .arg(sizeText(limit)));
}

// The literal length that ends a line ("... {123}", or a literal8 "... ~{123}" of RFC 3516), or
// -1; braceStart receives the offset of the "{" or of the "~" before it.
qint64 literalAtEnd(const QByteArray& line, qsizetype& braceStart) {
    qsizetype end = line.size();
    if (end > 0 && line[end - 1] == '\n')
        --end;
    if (end > 0 && line[end - 1] == '\r')
        --end;
    if (end < 3 || line[end - 1] != '}')
        return -1;
    // Walks back over the digits: for "BODY[] {123}" p stops at the "1", digits is 3 and
    // braceStart points at the "{".
    qsizetype p = end - 1;
    while (p > 0 && isDigit(line[p - 1]))
        --p;
    // At most 18 digits always fit a qint64, so the conversion below cannot overflow.
    const qsizetype digits = end - 1 - p;
    if (p == 0 || line[p - 1] != '{' || digits == 0 || digits > 18)
        return -1;
    braceStart = p - 1;
    if (braceStart > 0 && line[braceStart - 1] == '~')
        --braceStart;
    return line.mid(p, digits).toLongLong();
}

// RFC 3501 section 7.4.2, msg-att-static: "BODY" section ["<" number ">"] SP nstring. Finds the
// section text of a BODY[...] item right before the literal (or literal8) at braceStart.
bool bodySectionBefore(const QByteArray& line, qsizetype braceStart, QByteArray& section) {
    // Reads backwards from the literal: for "BODY[1]<0> {10}" it steps over the space, then "<0>",
    // then finds "]" and its "[", leaving the section "1". "BODY[]" gives an empty section and
    // still returns true.
    qsizetype p = braceStart;
    if (p == 0 || line[p - 1] != ' ')
        return false;
    --p;
    if (p > 0 && line[p - 1] == '>') {
        --p;
        while (p > 0 && isDigit(line[p - 1]))
            --p;
        if (p == 0 || line[p - 1] != '<')
            return false;
        --p;
    }
    if (p == 0 || line[p - 1] != ']')
        return false;
    const qsizetype close = p - 1;
    const qsizetype open = line.lastIndexOf('[', close);
    if (open < 4 || line.mid(open - 4, 4).compare("BODY", Qt::CaseInsensitive) != 0)
        return false;
    // The name must start an item, so a longer name that merely ends in BODY does not match.
    if (open > 4 && line[open - 5] != ' ' && line[open - 5] != '(')
        return false;
    section = line.mid(open + 1, close - open - 1);
    return true;
}

// "* 5 FETCH ..." gives 5.
quint32 fetchSequence(const QByteArray& firstLine) {
    // Only the number is looked at, so "* 12 EXISTS" gives 12 too. A tagged line or "* OK" gives
    // 0, which next() takes as no sequence.
    if (!firstLine.startsWith("* "))
        return 0;
    qsizetype p = 2;
    while (p < firstLine.size() && isDigit(firstLine[p]))
        ++p;
    return firstLine.mid(2, p - 2).toUInt();
}

// The number after a "UID" item name in a line of a FETCH response, quoted strings skipped; 0
// when the line names none.
quint32 uidInLine(const QByteArray& line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Skips the escaped character, so that \" does not end the quoted string early.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if ((c == '(' || c == ' ') && line.mid(i + 1, 4).compare("UID ", Qt::CaseInsensitive) == 0) {
            const qsizetype start = i + 5;
            qsizetype p = start;
            while (p < line.size() && isDigit(line[p]))
                ++p;
            // Ten digits are the most a 32-bit number can have; a ten-digit value that is still
            // too large makes toUInt return 0.
            if (p > start && p - start <= 10 && (p == line.size() || line[p] == ' ' || line[p] == ')'))
                return line.mid(start, p - start).toUInt();
        }
    }
    return 0;
}

QByteArray withoutLineEnd(const QByteArray& line) {
    qsizetype end = line.size();
    if (end > 0 && line[end - 1] == '\n')
        --end;
    if (end > 0 && line[end - 1] == '\r')
        --end;
    return line.left(end);
}

} // namespace

// Unread bytes of the former connection must not be framed as replies of the new one. The sink,
// trace hook and allowance stay set.
void TImapFramer::setConnection(TConnection* connection) {
    m_connection = connection;
    m_buffer.clear();
    m_pos = 0;
    m_scan = 0;
    m_pace.stop();
}

// Every read from the connection goes through here, so that the rate rule sees all arriving bytes.
QByteArray TImapFramer::read(qint64 maxBytes) {
    return m_pace.read(*m_connection, maxBytes);
}

void TImapFramer::trace(const QByteArray& text) const {
    if (m_trace)
        m_trace(text);
}

// RFC 3501 section 2.2: a response is lines, each line that ends with {n} followed by n bytes.
QByteArray TImapFramer::next() {
    QByteArray frame;
    quint32 sequence = 0;
    quint32 uid = 0;
    const qint64 limit = allowanceOfNext();
    for (;;) {
        const QByteArray line = takeLine(frame.size(), limit);
        if (frame.isEmpty())
            sequence = fetchSequence(line);
        if (m_sink && sequence != 0) {
            // The last UID seen is kept across the lines of one response. If the server names it
            // only after the body, the sink's begin still gets 0.
            if (const quint32 named = uidInLine(line))
                uid = named;
        }
        frame += line;
        trace(withoutLineEnd(line));
        qsizetype braceStart = 0;
        const qint64 size = literalAtEnd(line, braceStart);
        if (size < 0)
            return frame;
        QByteArray section;
        if (m_sink && bodySectionBefore(line, braceStart, section)) {
            // Cuts the announcement off, with any "~" before it, and puts an empty one in its
            // place: "BODY[] {5000}" is framed as "BODY[] {0}". The parser then finds a
            // well-formed literal of no bytes.
            frame.chop(line.size() - braceStart);
            frame += "{0}\r\n";
            stream({sequence, section, size, uid});
            continue;
        }
        // Checked before any of the literal is read; frame already includes the line that
        // announced it.
        if (size > limit - frame.size())
            tooBig(size, m_connection->peerName(), limit);
        const QByteArray literal = takeBytes(size);
        frame += literal;
        trace(literal);
    }
}

// Waits for the first HeadBytes of the next response, or its whole first line when shorter.
qint64 TImapFramer::allowanceOfNext() {
    if (!m_allowance)
        return MaxHeldBytes;
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n', m_pos);
        const qsizetype buffered = m_buffer.size() - m_pos;
        if (lf >= 0 || buffered >= HeadBytes) {
            const qsizetype length = lf >= 0 ? qMin<qsizetype>(lf + 1 - m_pos, HeadBytes) : HeadBytes;
            // The hook can lower the limit but not raise it above MaxHeldBytes. The head is only
            // looked at: m_pos does not move, so takeLine reads the same bytes again.
            return qMin(MaxHeldBytes, m_allowance(QByteArrayView(m_buffer).sliced(m_pos, length)));
        }
        fill();
    }
}

QByteArray TImapFramer::takeLine(qint64 frameSize, qint64 limit) {
    for (;;) {
        // Resumes where the last search stopped, so a long line arriving in many pieces is not
        // searched from its start each time. m_scan counts from m_pos, which keeps it valid when
        // fill() shifts the buffer.
        const qsizetype lf = m_buffer.indexOf('\n', m_pos + m_scan);
        if (lf >= 0) {
            if (frameSize + (lf + 1 - m_pos) > limit)
                tooBig(frameSize + (lf + 1 - m_pos), m_connection->peerName(), limit);
            QByteArray line = m_buffer.mid(m_pos, lf + 1 - m_pos);
            m_pos = lf + 1;
            m_scan = 0;
            return line;
        }
        m_scan = m_buffer.size() - m_pos;
        // Also checked without a line end, or a line that never ends would grow the buffer without
        // bound.
        if (frameSize + m_scan > limit)
            tooBig(frameSize + m_scan, m_connection->peerName(), limit);
        fill();
    }
}

QByteArray TImapFramer::takeBytes(qint64 count) {
    // Grown with what arrives: an announced size alone reserves nothing.
    QByteArray out;
    const qsizetype buffered = qMin<qint64>(count, m_buffer.size() - m_pos);
    out.append(m_buffer.constData() + m_pos, buffered);
    m_pos += buffered;
    // By now m_buffer is drained, so reading past it keeps the byte order. No more than the
    // missing count is asked for, which leaves the next line unread.
    while (out.size() < count)
        out += read(qMin(ChunkSize, count - out.size()));
    return out;
}

void TImapFramer::stream(const TImapBodySection& body) {
    const qint64 size = body.size;
    TImapBodySink* sink = m_sink;
    // Outside the try: a sink whose begin throws gets no end call.
    sink->begin(body);
    try {
        qint64 received = 0;
        while (received < size) {
            QByteArray chunk;
            if (m_pos < m_buffer.size()) {
                const qsizetype n = qMin<qint64>(size - received, m_buffer.size() - m_pos);
                chunk = m_buffer.mid(m_pos, n);
                m_pos += n;
            } else {
                chunk = read(qMin(ChunkSize, size - received));
            }
            received += chunk.size();
            sink->write(chunk);
            sink->progress(received);
        }
    } catch (...) {
        try {
            // A second exception from the sink is dropped, so that the caller gets the one that
            // stopped the transfer.
            sink->end(false);
        } catch (...) {
        }
        throw;
    }
    trace(QByteArray("<") + QByteArray::number(size) + " bytes of BODY[" + body.section + "] streamed>");
    // Also outside the try, so that a throw here is not followed by end(false).
    sink->end(true);
}

void TImapFramer::fill() {
    // Consumed bytes are removed only once they make up at least half the buffer, so short lines
    // do not each cause a move. With 40000 of 65536 bytes read, the other 25536 move to the front.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer += read(ChunkSize);
}
