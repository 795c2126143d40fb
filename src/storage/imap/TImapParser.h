#pragma once

#include "storage/imap/EImapError.h"
#include "storage/imap/TImapResponse.h"

#include <QByteArrayView>

#include <limits>

// Turns one framed response (its lines and literals exactly as on the wire, CRLF included) into
// typed values. Pure: no socket, no state. Throws EImapError quoting the offending line when the
// bytes break the response grammar.
class TImapParser {
public:
    // What one value takes besides its text: its slot in a list (room to grow included) and the
    // text's allocation. A value of a few bytes costs tens of times its size on the wire.
    static constexpr qint64 ValueCost = 2 * qint64(sizeof(ImapValue)) + 32;

    // RFC 3501 sections 7 and 9 (response, resp-text, resp-text-code, string, literal, nil, lists).
    // Throws EImapError as soon as the parsed response would take more than budget bytes
    // (heldBytes counts them).
    static TImapResponse parse(QByteArrayView framed, qint64 budget = std::numeric_limits<qint64>::max());
    // The error for a reply that breaks the grammar: the reason and the line holding pos, quoted.
    static EImapError grammarError(QByteArrayView reason, QByteArrayView framed, qsizetype pos);
    // The line of framed that holds byte offset pos, quoted for an error message.
    static QByteArray quoteLine(QByteArrayView framed, qsizetype pos);
};
