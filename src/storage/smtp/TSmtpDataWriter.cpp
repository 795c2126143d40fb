/*
 * Turns message text that arrives in arbitrary pieces into CRLF-ended, dot-stuffed bytes and hands
 * them to the connection in chunks. append() converts into m_pending and flush() sends that, while
 * writeData() wraps append() for QIODevice callers. m_atLineStart and m_afterCr carry the line
 * state from call to call, so a piece may end anywhere, even between CR and LF. finish() must come
 * last; once a failure is stored, both append() and finish() rethrow it.
 */
#include "storage/smtp/TSmtpDataWriter.h"

#include "storage/net/TConnection.h"
#include "storage/smtp/ESmtpError.h"

#include <algorithm>
#include <cstring>

TSmtpDataWriter::TSmtpDataWriter(TConnection& connection, ProgressHook progress)
    : m_connection(connection), m_progress(std::move(progress)) {
    m_pending.reserve(FlushBytes + FlushBytes / 8);
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// RFC 5321 section 4.5.2: a line that starts with "." gets one more; section 2.3.8: lines end
// with CRLF only.
void TSmtpDataWriter::append(QByteArrayView data) {
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (m_finished)
        throw ESmtpError("Message data was written after the end of the message.");
    const char* p = data.data();
    const char* const end = p + data.size();
    // The next CR and LF at or after p (end when there is none), found again once passed.
    const auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, end - from);
        return found ? static_cast<const char*>(found) : end;
    };
    const char* cr = p < end ? next(p, '\r') : end;
    const char* lf = p < end ? next(p, '\n') : end;
    while (p < end) {
        // A CR is settled only when the next byte is known: "a\r" then "\nb" gives one CRLF, and
        // "a\rb" becomes "a\r\nb".
        if (m_afterCr) {
            m_pending.append("\r\n", 2);
            m_afterCr = false;
            m_atLineStart = true;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        if (m_atLineStart && *p == '.')
            m_pending.append('.');
        const char* run = p;
        // Searching again only after the found position is passed keeps text without any CR from
        // being rescanned for every line.
        if (cr < p)
            cr = next(p, '\r');
        if (lf < p)
            lf = next(p, '\n');
        p = std::min(cr, lf);
        if (p > run) {
            m_pending.append(run, p - run);
            m_atLineStart = false;
        }
        if (p == end)
            break;
        if (*p == '\n') {
            m_pending.append("\r\n", 2);
            m_atLineStart = true;
        } else {
            m_afterCr = true;
        }
        ++p;
        if (m_pending.size() >= FlushBytes)
            flush();
    }
    if (m_pending.size() >= FlushBytes)
        flush();
}

void TSmtpDataWriter::finish() {
    if (m_failure)
        std::rethrow_exception(m_failure);
    // "abc" gets a CRLF here; an empty message gets none, because m_atLineStart starts out true.
    if (m_afterCr || !m_atLineStart)
        m_pending.append("\r\n", 2);
    m_afterCr = false;
    m_atLineStart = true;
    flush();
    m_finished = true;
    try {
        m_connection.write(".\r\n");
    } catch (...) {
        m_failure = std::current_exception();
        throw;
    }
}

void TSmtpDataWriter::flush() {
    if (m_pending.isEmpty())
        return;
    try {
        m_connection.write(m_pending);
    } catch (...) {
        m_failure = std::current_exception();
        throw;
    }
    m_sent += m_pending.size();
    // Unlike clear(), this keeps the allocated memory for the next chunk.
    m_pending.resize(0);
    if (m_progress)
        m_progress(m_sent);
}

qint64 TSmtpDataWriter::writeData(const char* data, qint64 length) {
    try {
        append(QByteArrayView(data, length));
        return length;
    } catch (const std::exception& e) {
        // Keeps errors flush() did not record, such as one thrown by the progress hook, so that
        // finish() rethrows them.
        if (!m_failure)
            m_failure = std::current_exception();
        setErrorString(QString::fromUtf8(e.what()));
        return -1;
    }
}
