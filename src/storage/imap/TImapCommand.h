#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An IMAP command (or a run of arguments) built from parts, so that no caller ever writes a raw
// command line: strings are always quoted or sent as literals, and CR, LF and NUL can never end
// up on a command line unencoded. Parts marked secret are replaced in the trace.
class TImapCommand {
public:
    // What goes on the wire between two waits for the server's "+" (RFC 3501 section 7.5).
    struct Segment {
        QByteArray wire;
        QByteArray traced;               // wire without the CRLF, secret parts replaced
        bool awaitsContinuation = false; // ends with a literal announcement "{n}"
    };

    static constexpr char Redacted[] = "***";

    TImapCommand() = default;
    // Keywords such as "UID FETCH", sent as they are.
    explicit TImapCommand(QByteArrayView keywords) { atom(keywords); }

    // Sent as it is: keywords, sequence sets, flag lists, fetch items such as "(UID BODYSTRUCTURE)".
    // Throws std::invalid_argument for an empty token or one holding CR, LF, NUL or 8-bit bytes.
    // A secret atom (a SASL initial response) is replaced in the trace.
    TImapCommand& atom(QByteArrayView token, bool secret = false);
    // An IMAP string: quoted (backslash and double quote escaped) when that can carry the bytes,
    // else a synchronising literal (CR, LF, NUL, 8-bit bytes).
    TImapCommand& string(QByteArrayView bytes, bool secret = false);
    // Always a synchronising literal.
    TImapCommand& literal(QByteArrayView bytes, bool secret = false);
    // A mailbox name: modified UTF-7, then an IMAP string.
    TImapCommand& mailbox(const QString& name);
    // A LIST pattern: modified UTF-7; bare when it is made of atom characters and wildcards
    // ("*", "%", "_SB/%"), else an IMAP string.
    TImapCommand& listPattern(const QString& pattern);
    TImapCommand& append(const TImapCommand& more);

    bool isEmpty() const { return m_parts.isEmpty(); }

    // RFC 3501 sections 2.2.1 and 4.3: the command after the tag, split after each literal
    // announcement; the last segment ends with CRLF.
    QList<Segment> render(QByteArrayView tag) const;

    static bool canQuote(QByteArrayView bytes);
    static QByteArray quote(QByteArrayView bytes);

private:
    enum class Kind { Atom, String, Literal };
    struct Part {
        Kind kind;
        QByteArray bytes;
        bool secret;
    };
    QList<Part> m_parts;
};
