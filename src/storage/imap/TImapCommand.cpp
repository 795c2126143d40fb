/*
 * Queues the pieces of an IMAP command line and renders them as wire segments, cut at each point
 * where the client must wait for the server. The adders only check, encode and store; spacing,
 * quoting and literal announcements are produced by render, which leaves the parts untouched.
 * Every segment is built twice side by side, once for the wire and once for the trace, so that a
 * secret is masked without affecting what is sent.
 */
#include "storage/imap/TImapCommand.h"

#include "storage/imap/TModifiedUtf7.h"

#include <algorithm>
#include <stdexcept>

namespace {

// "*" and "%" pass, so wildcards stay bare. A refused character costs nothing but quotes, because
// listPattern then falls back to string().
bool isListChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f)
        return false;
    return c != '(' && c != ')' && c != '{' && c != '"' && c != '\\' && c != ']';
}

} // namespace

// The whole token is checked before it is queued, so a throw leaves the command as it was. Spaces
// are accepted, which lets one atom carry several words.
TImapCommand& TImapCommand::atom(QByteArrayView token, bool secret) {
    if (token.isEmpty())
        throw std::invalid_argument("empty IMAP command token");
    for (char c : token) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u == 0 || u == '\r' || u == '\n' || u >= 0x80)
            throw std::invalid_argument("IMAP command token holds CR, LF, NUL or 8-bit bytes");
    }
    m_parts.append({Kind::Atom, token.toByteArray(), secret});
    return *this;
}

// The content decides: a"b stays quoted, while a CR or a byte from 0x80 up makes a literal and
// costs an extra wait for the server. Empty input is quoted as "".
TImapCommand& TImapCommand::string(QByteArrayView bytes, bool secret) {
    m_parts.append({canQuote(bytes) ? Kind::String : Kind::Literal, bytes.toByteArray(), secret});
    return *this;
}

TImapCommand& TImapCommand::literal(QByteArrayView bytes, bool secret) {
    m_parts.append({Kind::Literal, bytes.toByteArray(), secret});
    return *this;
}

TImapCommand& TImapCommand::mailbox(const QString& name) {
    return string(TModifiedUtf7::encode(name));
}

TImapCommand& TImapCommand::listPattern(const QString& pattern) {
    const QByteArray wire = TModifiedUtf7::encode(pattern);
    // An empty pattern must not reach atom(), which throws for it; string() sends it as "".
    const bool bare = !wire.isEmpty() && std::all_of(wire.begin(), wire.end(), isListChar);
    return bare ? atom(wire) : string(wire);
}

TImapCommand& TImapCommand::append(const TImapCommand& more) {
    m_parts += more.m_parts;
    return *this;
}

// RFC 3501 section 9: QUOTED-CHAR is any 7-bit TEXT-CHAR (no CR, LF or NUL), with "\" and DQUOTE
// escaped.
bool TImapCommand::canQuote(QByteArrayView bytes) {
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u == 0 || u == '\r' || u == '\n' || u >= 0x80)
            return false;
    }
    return true;
}

// Escapes but does not check: a CR or LF would pass straight through, so canQuote must have
// accepted the bytes first. For example a"b, 3 bytes, becomes "a\"b", 6 bytes.
QByteArray TImapCommand::quote(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (char c : bytes) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Tag C7 with the atom X and a 5-byte literal gives "C7 X {5}" plus CRLF, then a second segment
// with the 5 bytes and CRLF. An empty tag leaves a leading space, which appendMessages needs to
// continue the line after an earlier literal.
QList<TImapCommand::Segment> TImapCommand::render(QByteArrayView tag) const {
    QList<Segment> segments;
    Segment current;
    current.wire = tag.toByteArray();
    current.traced = current.wire;
    for (const Part& part : m_parts) {
        current.wire += ' ';
        current.traced += ' ';
        switch (part.kind) {
        case Kind::Atom:
            current.wire += part.bytes;
            current.traced += part.secret ? QByteArray(Redacted) : part.bytes;
            break;
        case Kind::String: {
            const QByteArray quoted = quote(part.bytes);
            current.wire += quoted;
            current.traced += part.secret ? QByteArray(Redacted) : quoted;
            break;
        }
        case Kind::Literal: {
            const QByteArray size = QByteArray::number(part.bytes.size());
            current.wire += '{' + size + "}\r\n";
            // For a secret even the length is masked, since it would tell something about the
            // value.
            current.traced += '{' + (part.secret ? QByteArray(Redacted) : size) + '}';
            current.awaitsContinuation = true;
            segments.append(current);
            // The literal's bytes open the next segment, so they go out only after the server's
            // continuation; later parts follow them on the same line.
            current = Segment{part.bytes, part.secret ? QByteArray(Redacted) : part.bytes, false};
            break;
        }
        }
    }
    current.wire += "\r\n";
    segments.append(current);
    return segments;
}
